// The real game in one process, started at a chosen level, with the few looks into the level that the
// tests need: the level root, its stop points, the truck, the convoy service.
#pragma once

#include <string>
#include <vector>

#include "combat/units/unit_kinds.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/later_services.h"
#include "level/finish/finish_point.h"
#include "level/level.h"
#include "level/level_factory.h"
#include "level/player_service.h"
#include "level/track/track_point.h"
#include "level/track/trail_follower.h"
#include "level/truck/shake_truck.h"
#include "level/truck/truck_mover.h"
#include "support/game_test_support.h"
#include "ui/popup.h"

namespace level_test {

// A static ground box on the "Ground" layer with its top at y = 0.
inline platform::GameObject* FlatGround(const platform::Vec3& size, const platform::Vec3& center = {0, 0, 0}) {
  auto* ground = platform::GameObject::Create("Ground");
  ground->SetLayer(platform::layers::FromName("Ground"));
  ground->transform()->SetPosition(center - platform::Vec3(0, size.y / 2, 0));
  ground->AddComponent<platform::BoxCollider>()->SetSize(size);
  return ground;
}

class LevelGame : public testing_support::GameTest {
 protected:
  // Starts the game from its start scene at the stored level `number` and waits for the start popup.
  void Boot(int number = 0) {
    platform::PrefStore::Main().SetInt("LevelNumber", number);
    boot_ = StartGame();
    ASSERT_TRUE(RunUntil([&] { return Active<game::GameReadyState>(); }, 3));
  }
  // The start click, through the popup's button as a player makes it, then the wait for play.
  void ClickStart() {
    ASSERT_TRUE(RunUntil([&] { return !boot_->Curtain()->Body()->activeSelf(); }, 3));
    ASSERT_TRUE(RunUntil([&] { return platform::ui::Click(engine(), "MainCanvas/StartPopup/Body/StartButton"); }, 2));
    ASSERT_TRUE(RunUntil([&] { return Active<game::GameplayState>(); }, 2));
  }
  void BootAndPlay(int number = 0) {
    Boot(number);
    ClickStart();
  }

  template <class S>
  bool Active() {
    return boot_ && boot_->Machine()->IsActive<S>();
  }
  double Now() { return world().time().time; }

  game::PlayerService& convoy() { return *dynamic_cast<game::PlayerService*>(Service<game::IPlayerService>()); }
  game::IGameVariables& vars() { return *Service<game::IGameVariables>(); }
  game::IEventBus& bus() { return *Service<game::IEventBus>(); }
  game::Level* level() { return dynamic_cast<game::LevelFactory*>(Service<game::ILevelFactory>())->Current(); }
  game::TruckUnit* truck() { return convoy().Truck(); }
  game::TruckMover* mover() { return truck() ? truck()->gameObject()->GetComponent<game::TruckMover>() : nullptr; }
  std::vector<game::TrackPoint*> points() {
    return level()->gameObject()->GetComponentsInChildren<game::TrackPoint>(true);
  }
  // The point the truck stands at (reached and not cleared), or nullptr.
  game::TrackPoint* pointWaiting() {
    for (auto* p : points())
      if (p->IsReached() && !p->IsCleared()) return p;
    return nullptr;
  }
  // Along the ground: a body resting on its wheels still reports the suspension's push in its vertical part.
  float TruckSpeed() {
    const platform::Vec3 v = truck()->gameObject()->GetComponent<platform::Rigidbody>()->velocity();
    return glm::length(platform::Vec3(v.x, 0, v.z));
  }
  bool TruckStanding() { return mover() && !mover()->IsMoving().Value(); }

  void PressKey(platform::Key k) { engine().scripted().PressKey(k); }
  void Publish(game::MessageType type) { game::PublishMessage(nullptr, type); }
  template <class T>
  void Publish(game::MessageType type, T payload) {
    game::PublishMessage(nullptr, type, payload);
  }

  // Every UniMessage type published from now on, in order.
  std::vector<game::MessageType>& RecordMessages() {
    recording_ = platform::MessageBroker::Default().Receive<game::UniMessage>(
        [this](const game::UniMessage& m) { messages_.push_back(m.MessageType()); });
    return messages_;
  }

  // Plays on until the win state with a tester's public input only. Whenever the truck stands at a
  // point: while swat guards live, the D key (200 damage to every swat unit, the player's own infantry
  // too) every half second; once only vehicles or towers are left, the action bar's tank and soldier
  // squad as soon as their buttons take a click, with the W key for their energy. False on timeout.
  bool PlayToWin(double maxSeconds) {
    const double end = Now() + maxSeconds;
    double nextD = 0;
    while (Now() < end) {
      if (Active<game::WinState>()) return true;
      if (game::TrackPoint* p = pointWaiting(); p && TruckStanding()) {
        bool swat = false;
        for (const auto& u : p->Units())
          swat = swat || (u && !u->IsDie().Value() && dynamic_cast<game::UnitSwat*>(u.Get()));
        if (swat && Now() >= nextD) {
          PressKey(platform::Key::D);
          nextD = Now() + 0.5;
        } else if (!swat) {
          if (vars().EnergyCount().Value() < 100) PressKey(platform::Key::W);
          for (const char* item : {"Item3", "Item0"})
            platform::ui::Click(engine(), std::string("MainCanvas/OverlayPopup/**/") + item);
        }
      }
      engine().Step();
    }
    return Active<game::WinState>();
  }

  game::GameBootstrapper* boot_ = nullptr;
  std::vector<game::MessageType> messages_;
  platform::Subscription recording_;
};

}  // namespace level_test
