// A fresh launch of the publisher SDK per test: its own data folder, an empty preference store, the
// SDK's static state forgotten, a trace file to read back, and every SDK log line captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/services/sdk_services.h"
#include "publisher/external_data.h"
#include "publisher/vantrel_callbacks.h"
#include "publisher/vantrel_integration.h"
#include "publisher/vantrel_launcher.h"
#include "publisher/vantrel_logger.h"

namespace publisher_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives the SDK tests their fixture and small file helpers. SetUp prepares the folder, the static
// state, the trace and the log observer, and starts the engine last; TearDown takes them down
// beginning with the engine. In between, a test steps the engine itself through Frames and
// RunStart. Results come back by three ways: the lines the observer puts in logged_, the trace
// file, and the calls recorded by the SDK services.
struct LoggedLine {
  std::string text;
  V_LogType type;
};

// A file that cannot be opened gives an empty string, so a comparison of contents fails instead of
// throwing.
inline std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id together keep test processes that run side by side out of
    // each other's folders.
    dir_ = (fs::temp_directory_path() / ("convoy_sdk_" + std::string(info->test_suite_name()) + "_" + info->name() +
                                         "_" + std::to_string(::getpid())))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    platform::SetDataDir(dir_);
    platform::Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
    ResetLaunch();
    trace_file_ = dir_ + "/trace.jsonl";
    platform::Trace::Open(trace_file_);
    // The observer holds this fixture's address, so TearDown must remove it before the fixture is
    // gone.
    VantrelLogger::SetObserver([this](const std::string& m, V_LogType t) { logged_.push_back({m, t}); });
    StartEngine();
  }

  void TearDown() override {
    // The engine goes first, while the observer and the trace that its objects may still write to
    // are in place.
    engine_.reset();
    VantrelLogger::SetObserver(nullptr);
    platform::Trace::Close();
    ResetLaunch();
    platform::Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
    // With an error code these calls report failure instead of throwing, which matters because
    // many tests never create the user file.
    std::error_code ec;
    // A saved user file is read-only, so its permissions are opened up before the folder is
    // removed.
    fs::permissions(dir_ + "/identifier.uid", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // What a new process would find: nothing loaded, an empty preference store (files stay).
  static void ResetLaunch() {
    Vantrel::Internal::SavedData::ExternalData::Reset();
    VantrelIntegration::Reset();
    Vantrel::Internal::VantrelLauncher::Reset();
    platform::PrefStore::Main().DeleteAll();
  }

  void StartEngine() {
    engine_ = std::make_unique<platform::Engine>();
    engine_->world().scenes().CreateEmptyScene("Test");
  }

  // A later launch of the game in the same data folder.
  void Relaunch() {
    // Unlike ResetLaunch this keeps the preference store, as a real second launch would. The
    // engine is dropped before the static state is reset, so its objects do not outlive what they
    // use. The trace file is not reopened and goes on growing.
    engine_.reset();
    Vantrel::Internal::SavedData::ExternalData::Reset();
    VantrelIntegration::Reset();
    Vantrel::Internal::VantrelLauncher::Reset();
    platform::Resources::ClearCache();
    logged_.clear();
    StartEngine();
  }

  platform::sdk::SdkServices& Sdk() { return platform::sdk::SdkServices::Get(); }
  void Frames(int n) { engine_->StepFrames(n); }

  Vantrel::Internal::VantrelLauncher* SpawnLauncher() {
    auto* go = platform::GameObject::Create("VantrelLauncher");
    return go->AddComponent<Vantrel::Internal::VantrelLauncher>();
  }

  // Runs frames until the launcher's start has ended (completed or failed).
  bool RunStart(Vantrel::Internal::VantrelLauncher* l, double seconds = 5) {
    // The launcher may be destroyed while its start is running. The Ref then turns empty and the
    // wait ends, where the bare pointer would dangle.
    platform::Ref<Vantrel::Internal::VantrelLauncher> ref(l);
    return engine_->RunUntil([&] { return !ref || ref->StartTask().Done(); }, seconds);
  }

  std::vector<std::string> CallNames() { return Sdk().CallNames(); }

  std::vector<json> TraceLines(const std::string& kind = "") {
    std::vector<json> out;
    std::ifstream in(trace_file_);
    std::string line;
    while (std::getline(in, line)) {
      // json::parse throws on empty text, so blank lines have to be passed over.
      if (line.empty()) continue;
      json j = json::parse(line);
      if (kind.empty() || j["kind"] == kind) out.push_back(j);
    }
    return out;
  }

  // Matches any part of the line. Without a type, a line of any type counts.
  bool Logged(const std::string& fragment, std::optional<V_LogType> type = std::nullopt) const {
    for (const auto& l : logged_)
      if (l.text.find(fragment) != std::string::npos && (!type || l.type == *type)) return true;
    return false;
  }

  // The analytics events the stand-in received, in order: (name, parameters as [name, type, value]).
  std::vector<json> LoggedEvents() {
    std::vector<json> out;
    for (const auto& c : Sdk().Calls())
      if (c.name == "analytics.LogEvent") out.push_back(c.args);
    return out;
  }

  std::string UserFile() const { return dir_ + "/identifier.uid"; }
  std::string StatsFile() const { return dir_ + "/statsInfo.uid"; }

  std::string dir_;
  std::string trace_file_;
  std::vector<LoggedLine> logged_;
  std::unique_ptr<platform::Engine> engine_;
};

}  // namespace publisher_test
