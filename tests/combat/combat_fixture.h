// Units on their own: the bundled unit templates in an engine whose level values and coin-icon pool
// are recording stand-ins (registered where the units look them up when they wake).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "combat/units/unit_kinds.h"
#include "combat/units/unit_mover.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/later_services.h"
#include "support/game_test_support.h"
#include "ui/move_icon.h"

namespace combat_test {

// What happened, in order: "coins 10 alive", "icon", ...
using Log = std::vector<std::string>;

class RecordingLevelValues final : public game::ITemporaryLevelVariables {
 public:
  explicit RecordingLevelValues(Log& log) : _log(log) {}
  bool IsWin() const override { return false; }
  void SetIsWin(bool) override {}
  const game::IntValue& CoinsCount() const override { return _coins; }
  // Adds to the total first, then logs whether the watched unit was already dead at that moment,
  // which lets a test check the order of death and reward. With no unit watched the entry says
  // "alive".
  void AddCoins(int count) override {
    _coins = _coins.Value() + count;
    _log.push_back("coins " + std::to_string(count) + (watched && watched->IsDie().Value() ? " dead" : " alive"));
  }
  void ClearData() override { _coins = 0; }
  // Not owned. While coins can still come in, it must be null or point to a unit that exists.
  const game::UnitBase* watched = nullptr;

 private:
  Log& _log;
  game::IntValue _coins{0};
};

class RecordingIconPool final : public game::IPoolUI {
 public:
  explicit RecordingIconPool(Log& log) : _log(log) {}
  game::MoveIcon* GetCard() override { return Make("card"); }
  game::MoveIcon* GetCash() override { return Make("icon"); }
  std::vector<game::MoveIcon*> icons;
  std::function<void()> onGet;  // called as an icon is handed out

 private:
  // Logs first, then calls onGet, so whatever the callback logs comes after the icon's own entry.
  // The new icon is not yet in icons while the callback runs. Nothing is reused: each call creates
  // an object.
  game::MoveIcon* Make(const char* what) {
    _log.push_back(what);
    if (onGet) onGet();
    icons.push_back(platform::GameObject::Create(what)->AddComponent<game::MoveIcon>());
    return icons.back();
  }
  Log& _log;
};

class UnitTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    auto& s = game::AllServices::Container();
    s.RegisterSingle<game::ITemporaryLevelVariables>(&values_);
    s.RegisterSingle<game::IPoolUI>(&icons_);
    s.RegisterSingle<game::IEventBus>(&bus_);
  }
  void TearDown() override {
    // The base tears down first, while the services can still be found. The pointers are then
    // cleared, since the container outlives the members they point to.
    GameTest::TearDown();
    auto& s = game::AllServices::Container();
    s.RegisterSingle<game::ITemporaryLevelVariables>(nullptr);
    s.RegisterSingle<game::IPoolUI>(nullptr);
    s.RegisterSingle<game::IEventBus>(nullptr);
  }
  template <class T = game::UnitBase>
  T* Spawn(const std::string& path, const platform::Vec3& at = {}) {
    return platform::Instantiate(*platform::Resources::RequireTemplate(path), at)->GetComponent<T>();
  }

  Log log_;
  RecordingLevelValues values_{log_};
  RecordingIconPool icons_{log_};
  game::EventBus bus_;
};

}  // namespace combat_test
