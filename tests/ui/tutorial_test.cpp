// The tutorial in the real game, headless: the first level's own tutorial on its three stop points, as
// shipped. The data is a copy only to make the soldier item cooldown-free, so only the tutorial switches
// its button; the support and skill items keep their cooldowns. Items are clicked by object path
// through the hit test, as the headless script does.
#include <string>
#include <vector>

#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/settings/kinds.h"
#include "framework/states/game_states.h"
#include "combat/units/unit_base.h"
#include "level/track/track_point.h"
#include "platform/presentation.h"
#include "support/game_test_support.h"
#include "ui/group_viewer.h"
#include "ui/item_skill.h"
#include "ui/overlay_popup.h"
#include "ui/tutor_main.h"
#include "ui/tutor_popup.h"
#include "ui/ui_factory.h"

using namespace game;
using platform::ui::Click;

namespace {

class TutorialTest : public testing_support::GameTest {
 protected:
  TutorialTest() : _data("tutorial") {
    nlohmann::json soldier = _data.Read("Soldiers/Newbie");
    soldier["_duration"] = 0;
    _data.Write("Soldiers/Newbie", soldier);
  }
  std::string ResourceRoot() const override { return _data.Root(); }

  void SetUp() override {
    GameTest::SetUp();
    _messages = platform::MessageBroker::Default().Receive<UniMessage>([this](const UniMessage& m) {
      const MessageType t = m.MessageType();
      if (t == MessageType::CreateSupports || t == MessageType::CreateSkills || t == MessageType::CreateUltimate ||
          (t == MessageType::UnitDie && !m.Sender()))
        _sent.push_back({t, world().time().time});
    });
    _boot = StartGame();
    ToStartScreen();
    ASSERT_EQ(tutorials().size(), 1u) << "the level teaches once";
  }
  void TearDown() override {
    _messages.Dispose();
    GameTest::TearDown();
  }

  void ToStartScreen() {
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<GameReadyState>() && !_boot->Curtain()->Body()->activeSelf(); }, 3));
  }
  void Play() {
    ASSERT_TRUE(Click(engine(), "MainCanvas/StartPopup/Body/StartButton"));
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<GameplayState>(); }, 2));
  }
  // After a lost level: its retry, back to the start screen of the same level.
  void Retry() {
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<LoseState>(); }, 1));
    RunFor(0.5);
    ASSERT_TRUE(Click(engine(), "MainCanvas/LosePopup/Body/RetryButton"));
    ToStartScreen();
  }

  IEventBus& bus() { return *Service<IEventBus>(); }
  TutorPopup* popup() { return Service<IUiFactory>()->GetTutorPopup(); }
  ItemSkill* item(size_t i) {
    return dynamic_cast<ItemSkill*>(Service<IUiFactory>()->GetOverlayPopup()->GetGroupViewer()->Item(i));
  }
  bool enabled(size_t i) { return item(i)->Button()->enabled(); }
  bool tankShown() { return item(3)->gameObject()->activeSelf(); }
  bool ClickItem(size_t i) { return Click(engine(), "MainCanvas/OverlayPopup/**/Item" + std::to_string(i)); }
  std::vector<TutorMain*> tutorials() {
    std::vector<TutorMain*> out;
    for (auto* root : world().Roots())
      for (auto* tutor : root->GetComponentsInChildren<TutorMain>(true)) out.push_back(tutor);
    return out;
  }
  TrackPoint* point(int n) {
    const auto tutors = tutorials();
    if (tutors.empty()) {
      ADD_FAILURE() << "no tutorial in the level";
      return nullptr;
    }
    return tutors.front()->transform()->Parent()->Find("Points/Point" + std::to_string(n))->gameObject()->GetComponent<TrackPoint>();
  }
  // The tutorial gave the bar back: every button on, the tank shown, no finger left open.
  void ExpectBarGivenBack() {
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(enabled(i)) << "Item" << i;
    EXPECT_TRUE(tankShown());
    EXPECT_FALSE(popup()->IsOpen());
  }

  struct Sent {
    MessageType type;
    double at;
  };
  testing_support::DataCopy _data;
  GameBootstrapper* _boot = nullptr;
  platform::Subscription _messages;
  std::vector<Sent> _sent;
};

TEST_F(TutorialTest, TheTutorialTeachesOneItemAtEachOfItsThreePoints) {
  Play();
  // The bar locks a moment after play starts: until then a ready item still takes a tap.
  RunFor(0.05);
  EXPECT_TRUE(ClickItem(0));
  EXPECT_TRUE(tankShown());
  RunFor(0.06);
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(enabled(i)) << "Item" << i;
  EXPECT_FALSE(ClickItem(0));
  EXPECT_FALSE(tankShown());
  EXPECT_FALSE(popup()->IsOpen());

  struct Step {
    size_t item;
    MessageType order;
  } const steps[] = {{0, MessageType::CreateSupports}, {1, MessageType::CreateSupports}, {2, MessageType::CreateSkills}};
  for (int n = 1; n <= 3; ++n) {
    const Step& s = steps[n - 1];
    SCOPED_TRACE("point " + std::to_string(n));
    TrackPoint* at = point(n);
    ASSERT_TRUE(RunUntil([&] { return at->IsReached(); }, 60));
    // Only the step's item is unlocked; the others show just what their own cooldowns allow.
    EXPECT_TRUE(enabled(s.item));
    for (size_t i = 0; i < 3; ++i)
      if (i != s.item) {
        EXPECT_EQ(enabled(i), item(i)->CanSend()) << "Item" << i;
      }
    EXPECT_FALSE(tankShown());
    ASSERT_TRUE(popup()->IsOpen());
    Frames(15);  // the open clip has shown the body
    platform::Transform* finger = popup()->Finger();
    ASSERT_NE(finger, nullptr);
    EXPECT_TRUE(finger->gameObject()->activeInHierarchy());
    const platform::Vec3 over = item(s.item)->transform()->Position();
    EXPECT_NEAR(finger->Position().x, over.x, 0.5f);
    EXPECT_NEAR(finger->Position().y, over.y, 0.5f);
    EXPECT_FLOAT_EQ(finger->Position().z, 0.f);

    ASSERT_TRUE(RunUntil([&] { return enabled(s.item); }, 10));  // a cooling item is ready first
    _sent.clear();
    ASSERT_TRUE(ClickItem(s.item));
    ASSERT_FALSE(_sent.empty());
    EXPECT_EQ(_sent.front().type, s.order);
    const double orderedAt = _sent.front().at;
    EXPECT_FALSE(popup()->IsOpen());
    if (s.item == 0) {
      EXPECT_FALSE(enabled(0));
    }
    if (n == 3) break;  // the truck waits here while the last point's guards live
    for (auto& guard : at->Units())  // this point's guards fall
      if (guard) guard->TakeDamage(guard->CurrentHP());
    if (n == 2) {
      // A sender-less UnitDie follows the support order 4 s later.
      ASSERT_TRUE(RunUntil([&] { return _sent.back().type == MessageType::UnitDie; }, 5));
      EXPECT_NEAR(_sent.back().at - orderedAt, 4.0, 0.05);
    }
  }
  // The skill stays usable after its step: once cooled its button is on, while the soldier stays locked.
  // The support item, locked again after its step, switched its own button on when it had cooled.
  ASSERT_TRUE(RunUntil([&] { return item(2)->CanSend(); }, 9));
  EXPECT_TRUE(enabled(2));
  EXPECT_FALSE(enabled(0));
  EXPECT_TRUE(item(1)->CanSend());
  EXPECT_TRUE(enabled(1));
  EXPECT_FALSE(tankShown());

  bus().BroadcastPlayerLose();
  ExpectBarGivenBack();
}

TEST_F(TutorialTest, TheLevelsEndGivesTheBarBackWhateverStepWasReached) {
  struct Case {
    const char* name;
    double playFor;    // seconds of play before the level ends
    int waitingAt;     // a stop point whose step still waits (0: none)
  } const cases[] = {
      {"before the lock", 0.05, 0},
      {"locked between points", 0.5, 0},
      {"waiting at the first point", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play();
    RunFor(c.playFor);
    if (c.waitingAt) {
      TrackPoint* at = point(c.waitingAt);
      ASSERT_TRUE(RunUntil([&] { return at->IsReached(); }, 60));
      ASSERT_TRUE(popup()->IsOpen());
    }
    bus().BroadcastPlayerLose();
    ExpectBarGivenBack();
    // Nothing of the tutorial acts later: no late lock, no step still listening for its order.
    RunFor(0.2);
    PublishMessage(nullptr, MessageType::CreateSupports, SupportType::Newbie);
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(tankShown());
    EXPECT_FALSE(popup()->IsOpen());
    Retry();
    EXPECT_FALSE(popup()->IsOpen());
  }
  // The retried level has its tutorial again.
  Play();
  RunFor(0.15);
  EXPECT_FALSE(enabled(0));
  EXPECT_FALSE(tankShown());
}

}  // namespace
