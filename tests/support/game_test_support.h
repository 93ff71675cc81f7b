// Helpers for game tests: a headless engine on the bundled data with an empty preference store, and
// a way to run the real game from its start scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "framework/game_bootstrapper.h"
#include "framework/services/all_services.h"
#include "platform/platform.h"

namespace testing_support {

// A private copy of the bundled resources that a test may change; removed with the object.
class DataCopy {
 public:
  explicit DataCopy(const std::string& tag) {
    root_ = std::filesystem::temp_directory_path() / ("convoy-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::copy(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources", root_,
                          std::filesystem::copy_options::recursive);
  }
  ~DataCopy() { std::filesystem::remove_all(root_); }
  std::string Root() const { return root_.string(); }
  nlohmann::json Read(const std::string& path) const {
    std::ifstream in(root_ / (path + ".json"));
    return nlohmann::json::parse(in);
  }
  void Write(const std::string& path, const nlohmann::json& j) const {
    std::filesystem::create_directories((root_ / (path + ".json")).parent_path());
    std::ofstream(root_ / (path + ".json")) << j.dump(2);
  }

 private:
  std::filesystem::path root_;
};

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Resources::SetRoot(ResourceRoot());  // also forgets every cached asset and its state
    platform::PrefStore::Main().Close();
    platform::PrefStore::Main().DeleteAll();
    engine_ = std::make_unique<platform::Engine>();
  }
  void TearDown() override {
    engine_.reset();
    platform::PrefStore::Main().Close();
    platform::PrefStore::Main().DeleteAll();
    platform::Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
  }
  virtual std::string ResourceRoot() const { return std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources"; }

  platform::Engine& engine() { return *engine_; }
  platform::World& world() { return engine_->world(); }
  void Frames(int n) { engine_->StepFrames(n); }
  // Steps frames until `seconds` of game time have passed.
  void RunFor(double seconds) { engine_->RunFor(seconds); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds = 10) { return engine_->RunUntil(pred, maxSeconds); }

  // Loads the start scene, as the app does, and returns its bootstrap component.
  game::GameBootstrapper* StartGame() {
    world().scenes().LoadScene("Start");
    for (auto* root : world().Roots())
      if (auto* b = root->GetComponentInChildren<game::GameBootstrapper>()) return b;
    ADD_FAILURE() << "the start scene has no GameBootstrapper";
    return nullptr;
  }

  template <class T>
  T* Service() {
    return game::AllServices::Container().Single<T>();
  }

  std::unique_ptr<platform::Engine> engine_;
};

}  // namespace testing_support
