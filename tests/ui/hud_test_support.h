// The real game booted headless up to its first ready level, with lookups of the HUD's widgets by
// object path from the main canvas.
#pragma once

#include <string>

#include "framework/progress/game_variables.h"
#include "framework/states/game_states.h"
#include "platform/presentation.h"
#include "support/game_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/ui_factory.h"

namespace hud_test {

class HudTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    BeforeBoot();
    boot_ = StartGame();
    ASSERT_TRUE(RunUntil(
        [&] { return boot_->Machine()->IsActive<game::GameReadyState>() && !boot_->Curtain()->Body()->activeSelf(); }, 3));
    vars_ = Service<game::IGameVariables>();
    level_ = Service<game::ITemporaryLevelVariables>();
  }
  // Runs before the start scene loads: the place to seed the preference store.
  virtual void BeforeBoot() {}

  game::IUiFactory& ui() { return *Service<game::IUiFactory>(); }

  // The object at `path` under the main canvas ("UpgradePopup/Body/Wallet"), or a test failure.
  platform::GameObject* At(const std::string& path) {
    for (auto* root : world().Roots())
      if (root->name() == "MainCanvas")
        if (platform::Transform* t = root->transform()->Find(path)) return t->gameObject();
    ADD_FAILURE() << "no MainCanvas/" << path;
    return nullptr;
  }
  template <class T>
  T* At(const std::string& path) {
    platform::GameObject* go = At(path);
    T* c = go ? go->GetComponent<T>() : nullptr;
    if (go && !c) ADD_FAILURE() << "MainCanvas/" << path << " has no such component";
    return c;
  }
  std::string TextAt(const std::string& path) {
    auto* t = At<platform::Text>(path);
    return t ? t->text : "<none>";
  }
  bool ClickAndSettle(const std::string& path) {
    const bool ok = platform::ui::Click(engine(), "MainCanvas/" + path);
    Frames(30);  // clips run out
    return ok;
  }
  void OpenUpgradeScreen() { ASSERT_TRUE(ClickAndSettle("StartPopup/Body/UpgradesButton")); }
  int Stored(const char* key) { return platform::PrefStore::Main().GetInt(key, -100); }

  // Plays the ready level to a win (the finish key) and goes on to the next one: the win state stores
  // the progress as it exits.
  void WinAndGoOn(const std::string& startButton = "StartPopup/Body/StartButton") {
    Play(startButton);
    WinPlayedLevel();
  }
  void Play(const std::string& startButton = "StartPopup/Body/StartButton") {
    ASSERT_TRUE(ClickAndSettle(startButton));
    ASSERT_TRUE(RunUntil([&] { return boot_->Machine()->IsActive<game::GameplayState>(); }, 2));
    Frames(2);  // the action bar's views start
  }
  void WinPlayedLevel() {
    engine().scripted().PressKey(platform::Key::R);
    ASSERT_TRUE(RunUntil([&] { return ui().GetWinPopup()->IsOpen(); }, 10));
    Frames(30);
    ASSERT_TRUE(ClickAndSettle("WinPopup/Body/NextButton"));
    ASSERT_TRUE(RunUntil(
        [&] { return boot_->Machine()->IsActive<game::GameReadyState>() && !boot_->Curtain()->Body()->activeSelf(); }, 5));
  }

  game::GameBootstrapper* boot_ = nullptr;
  game::IGameVariables* vars_ = nullptr;
  game::ITemporaryLevelVariables* level_ = nullptr;
};

}  // namespace hud_test
