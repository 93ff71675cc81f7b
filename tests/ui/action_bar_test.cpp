// The action bar in the real game, headless: the items it offers, their cooldowns, the stop-point
// rule, the orders and pulses it sends, and what a level's end and the next level's load do to it.
// Items are clicked the way the headless script clicks them, by object path through the hit test.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "combat/units/unit_base.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/later_services.h"
#include "framework/settings/property_settings.h"
#include "framework/states/game_states.h"
#include "platform/presentation.h"
#include "support/game_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/group_viewer.h"
#include "ui/item_skill.h"
#include "ui/overlay_popup.h"
#include "ui/ui_factory.h"

using namespace game;
using platform::ui::Click;

namespace {

// What the bar reads of the convoy: the tanks out.
class TanksOut final : public IPlayerService {
 public:
  int CountTanks() const override { return count; }
  game::TrailFollower* TrailFollower() const override { return nullptr; }
  void Initialize(game::TrailFollower*, platform::VirtualCamera*) override {}
  int count = 0;
};

// The durations and costs of the items selected by default in the bundled data.
struct Offer {
  const char* asset;
  float duration;
  const char* cost;  // "" when neither cost nor icon shows
  const char* order;
};
const Offer kDefaults[] = {
    {"Soldiers/Newbie", 2, "40", "CreateSupports Newbie"},
    {"Supports/Healer", 5, "50", "CreateSupports Healer"},
    {"Skills/Grenade", 8, "100", "CreateSkills Grenade"},
    {"Ultimate/Ultimate", 25, "", "CreateUltimate Tank"},
};

class ActionBarTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The first level is the tutorial's, which takes the bar's buttons over: play the second.
    platform::PrefStore::Main().SetInt("LevelNumber", 1);
    platform::Haptics::SetDevice([this](platform::HapticType t) { _seen.push_back(platform::Haptics::Name(t)); });
    _orders = platform::MessageBroker::Default().Receive<UniMessage>([this](const UniMessage& m) {
      const MessageType t = m.MessageType();
      if (t != MessageType::CreateSupports && t != MessageType::CreateSkills && t != MessageType::CreateUltimate) return;
      _seen.push_back(std::string(platform::EnumName(t)) + " " + m.TraceData()["payload"].get<std::string>());
      _senders.push_back(m.Sender());
    });
    _boot = StartGame();
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<GameReadyState>() && !_boot->Curtain()->Body()->activeSelf(); }, 3));
  }
  void TearDown() override {
    _orders.Dispose();
    platform::Haptics::SetDevice({});
    platform::Trace::Close();
    GameTest::TearDown();
  }

  // From the start screen into play; the bar has just made its items.
  void Play() {
    ASSERT_TRUE(Click(engine(), "MainCanvas/StartPopup/Body/StartButton"));
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<GameplayState>(); }, 2));
    _playStart = world().time().time;
    // The guards out of the fight: every bullet hit would pulse too.
    for (auto* root : world().Roots())
      for (auto* unit : root->GetComponentsInChildren<UnitBase>())
        if (unit->UnitClan() == Clan::Enemy) unit->gameObject()->SetActive(false);
  }
  // Loses the level and retries it, back to the start screen of the same level.
  void LoseAndRetry() {
    bus().BroadcastPlayerLose();
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<LoseState>(); }, 1));
    RunFor(0.5);
    ASSERT_TRUE(Click(engine(), "MainCanvas/LosePopup/Body/RetryButton"));
    ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<GameReadyState>() && !_boot->Curtain()->Body()->activeSelf(); }, 3));
  }

  IUiFactory& ui() { return *Service<IUiFactory>(); }
  IEventBus& bus() { return *Service<IEventBus>(); }
  OverlayPopup* bar() { return ui().GetOverlayPopup(); }
  ItemSkill* item(size_t i) { return dynamic_cast<ItemSkill*>(bar()->GetGroupViewer()->Item(i)); }
  static std::string path(size_t i) { return "MainCanvas/OverlayPopup/**/Item" + std::to_string(i); }
  bool ClickItem(size_t i) { return Click(engine(), path(i)); }
  platform::Image* image(size_t i, const char* child) {
    return item(i)->transform()->Find(child)->gameObject()->GetComponent<platform::Image>();
  }
  float fill(size_t i) { return image(i, "Background")->fillAmount(); }
  bool enabled(size_t i) { return item(i)->Button()->enabled(); }
  double SincePlay() { return world().time().time - _playStart; }
  void AllReady() {
    ASSERT_TRUE(RunUntil([&] { return item(0)->CanSend() && item(1)->CanSend() && item(2)->CanSend() && item(3)->CanSend(); }, 26));
  }
  std::vector<std::string> Seen() { return std::exchange(_seen, {}); }

  GameBootstrapper* _boot = nullptr;
  platform::Subscription _orders;
  std::vector<std::string> _seen;  // haptic pulses and orders, in the order they happened
  std::vector<platform::Component*> _senders;
  double _playStart = 0;
  TanksOut _tanks;
};

TEST_F(ActionBarTest, TheBarOffersTheSelectedItemOfEachCategoryAlongTheBottom) {
  Play();
  Frames(15);  // the open clip has run
  GroupViewer* row = bar()->GetGroupViewer();
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->Items().size(), 4u);
  float right = 0;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(path(i));
    const auto* asset = platform::Resources::Load<PropertySettings>(kDefaults[i].asset);
    ASSERT_NE(item(i), nullptr);
    EXPECT_EQ(item(i)->gameObject()->Path(), "MainCanvas/OverlayPopup/Body/GroupViewer/Content/Item" + std::to_string(i));
    EXPECT_EQ(image(i, "Foreground")->sprite, asset->ForegroundSprite());
    EXPECT_EQ(image(i, "Background")->sprite, asset->BackgroundSprite());
    auto* cost = item(i)->transform()->Find("Energy")->gameObject()->GetComponent<platform::Text>();
    const bool shown = *kDefaults[i].cost != 0;
    EXPECT_EQ(cost->enabled(), shown);
    EXPECT_EQ(image(i, "EnergyIcon")->enabled(), shown);
    if (shown) {
      EXPECT_EQ(cost->text, kDefaults[i].cost);
    }
    // Side by side in the bottom strip of the 540x960 window, left to right.
    const platform::Rect r = item(i)->Button()->ScreenRect();
    EXPECT_GE(r.x, right);
    EXPECT_LE(r.x + r.w, 540.f);
    EXPECT_LT(r.y + r.h, 200.f);
    EXPECT_GE(r.y, 0.f);
    right = r.x + r.w;
  }
  // The coin counter's own coin picture: where flying coins land.
  EXPECT_EQ(bar()->CounterCash()->gameObject()->Path(), "MainCanvas/OverlayPopup/Body/CounterCash/Coin");

  // A new selection shows from the next LoadGroup on; the old items go at the end of the frame.
  auto* newbie = platform::Resources::Load<PropertySettings>("Soldiers/Newbie");
  auto* veteran = platform::Resources::Load<PropertySettings>("Soldiers/Veteran");
  newbie->SetIsSelected(false);
  veteran->SetIsSelected(true);
  platform::Ref<ItemBase> old(item(0));
  bar()->LoadGroup();
  ASSERT_EQ(row->Items().size(), 4u);
  EXPECT_EQ(image(0, "Foreground")->sprite, veteran->ForegroundSprite());
  EXPECT_TRUE(old);
  Frames(1);
  EXPECT_FALSE(old);
  EXPECT_EQ(row->Items().size(), 4u);
  EXPECT_TRUE(bar()->transform()->Find("Body/GroupViewer/Content/Item0"));
}

TEST_F(ActionBarTest, EachItemCoolsDownForItsDurationAndAgainAfterEveryClick) {
  Play();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(enabled(i)) << path(i);
    EXPECT_FALSE(ClickItem(i)) << path(i) << " is cooling";
  }
  // The fill rises with the elapsed time; each item gets ready after its own duration.
  double readyAt[4] = {-1, -1, -1, -1};
  RunUntil([&] {
    for (size_t i = 0; i < 4; ++i) {
      if (readyAt[i] < 0 && item(i)->CanSend()) readyAt[i] = SincePlay();
      if (readyAt[i] < 0) {
        EXPECT_NEAR(fill(i), SincePlay() / kDefaults[i].duration, 0.05) << path(i);
      }
    }
    return readyAt[3] >= 0;
  }, 26);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(path(i));
    EXPECT_NEAR(readyAt[i], kDefaults[i].duration, 0.05);
    EXPECT_TRUE(enabled(i));
    EXPECT_FLOAT_EQ(fill(i), 1.f);
  }
  // A click starts the next cooldown at once. The bar leaves energy to the convoy service: an empty
  // purse changes nothing here.
  Service<IGameVariables>()->TrySpendEnergy(Service<IGameVariables>()->EnergyCount().Value());
  PublishMessage(nullptr, MessageType::EnterToPoint);
  ASSERT_TRUE(ClickItem(0));
  EXPECT_FALSE(enabled(0));
  EXPECT_LT(fill(0), 0.05f);
  EXPECT_FALSE(ClickItem(0));
  RunFor(1);
  EXPECT_NEAR(fill(0), 0.5f, 0.05f);
  EXPECT_FALSE(ClickItem(0));
  RunFor(1.05);
  EXPECT_TRUE(ClickItem(0));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"medium", "CreateSupports Newbie", "medium", "CreateSupports Newbie"}));
}

TEST_F(ActionBarTest, OrdersCarryTheItemsKindAfterTheirPulse) {
  const std::string dir = testing::TempDir() + "action_bar_orders";
  std::filesystem::create_directories(dir);
  platform::log::Init(dir, true);
  Play();
  AllReady();
  PublishMessage(nullptr, MessageType::EnterToPoint);
  for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(ClickItem(i)) << path(i);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"medium", kDefaults[0].order, "medium", kDefaults[1].order, "medium",
                                              kDefaults[2].order, "heavy", kDefaults[3].order}));
  for (auto* sender : _senders) EXPECT_EQ(sender, bar());
  platform::log::Shutdown();
  std::ifstream in(dir + "/convoy.log");
  std::stringstream log;
  log << in.rdbuf();
  size_t at = 0;
  for (const char* line : {"Send Recruits", "Send Medic", "Send Grenade strike", "Send Tank"}) {
    at = log.str().find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
}

TEST_F(ActionBarTest, AnItemWithoutDurationNeverCools) {
  Play();
  const platform::Template* t = platform::Resources::LoadTemplate("UI/Items/ItemSkill");
  ASSERT_NE(t, nullptr);
  auto* made = platform::Instantiate(*t, bar()->transform())->GetComponent<ItemSkill>();
  const auto* skill = platform::Resources::Load<PropertySettings>("Skills/Snipe");
  made->Construct(skill->ForegroundSprite(), skill->BackgroundSprite(), 0, skill->Energy());
  RunFor(1);
  EXPECT_TRUE(made->Button()->enabled());
  EXPECT_FLOAT_EQ(made->transform()->Find("Background")->gameObject()->GetComponent<platform::Image>()->fillAmount(), 1.f);
}

TEST_F(ActionBarTest, ItemsNotUsableAnywhereActOnlyWhileTheTruckStandsAtAPoint) {
  Play();
  // The truck sets off 0.5 s into play; the S key stops it before it reaches the level's first point,
  // so only the messages published here move the bar between points.
  RunFor(0.6);
  engine().scripted().PressKey(platform::Key::S);
  // The sniper shot may be used anywhere; make it the skill on offer.
  platform::Resources::Load<PropertySettings>("Skills/Grenade")->SetIsSelected(false);
  platform::Resources::Load<PropertySettings>("Skills/Snipe")->SetIsSelected(true);
  bar()->LoadGroup();
  Frames(1);
  AllReady();
  struct Step {
    MessageType point;  // published before the click (StartGame: nothing)
    size_t item;
    std::vector<std::string> seen;
  } steps[] = {
      {MessageType::StartGame, 0, {}},  // between points from the start of the level
      {MessageType::StartGame, 3, {}},
      {MessageType::StartGame, 2, {"medium", "CreateSkills Snipe"}},
      {MessageType::EnterToPoint, 1, {"medium", "CreateSupports Healer"}},
      {MessageType::EnterToPoint, 0, {"medium", "CreateSupports Newbie"}},  // refused before, cooled since
      {MessageType::ExitFromPoint, 0, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(path(s.item) + " after " + platform::EnumName(s.point));
    if (s.point != MessageType::StartGame) PublishMessage(nullptr, s.point);
    ASSERT_TRUE(ClickItem(s.item));
    EXPECT_EQ(Seen(), s.seen);
    // Sent or refused, the click starts a new cooldown.
    EXPECT_FALSE(item(s.item)->CanSend());
    EXPECT_FALSE(enabled(s.item));
    RunFor(2.05);
  }
}

TEST_F(ActionBarTest, ACooldownStandsStillWhileATankIsOut) {
  TanksOut& tanks = _tanks;
  AllServices::Container().RegisterSingle<IPlayerService>(&tanks);  // the items read it when made
  tanks.count = 1;
  Play();
  RunFor(3);
  EXPECT_FLOAT_EQ(item(0)->Elapsed(), 0.f);
  EXPECT_FLOAT_EQ(fill(0), 0.f);
  EXPECT_FALSE(enabled(0));
  tanks.count = 0;
  AllReady();
  EXPECT_NEAR(SincePlay(), 3 + 25, 0.05);

  // The tank comes out during its own click: its item stays clickable, and so does a soldier item
  // clicked while the tank is out; neither cools until the tank is gone.
  auto spawn = ReceiveMessage(MessageType::CreateUltimate, [&](const UniMessage&) { tanks.count = 1; });
  PublishMessage(nullptr, MessageType::EnterToPoint);
  ASSERT_TRUE(ClickItem(3));
  ASSERT_TRUE(ClickItem(0));
  RunFor(1);
  for (size_t i : {0u, 3u}) {
    EXPECT_TRUE(enabled(i)) << path(i);
    EXPECT_FALSE(item(i)->CanSend()) << path(i);
    EXPECT_FLOAT_EQ(item(i)->Elapsed(), 0.f) << path(i);
  }
  ASSERT_TRUE(ClickItem(3));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"heavy", "CreateUltimate Tank", "medium", "CreateSupports Newbie", "heavy",
                                              "CreateUltimate Tank"}));
  tanks.count = 0;
  Frames(1);
  EXPECT_FALSE(enabled(0));
  EXPECT_FALSE(enabled(3));
  RunFor(1);
  EXPECT_NEAR(fill(0), 0.5f, 0.05f);
  EXPECT_NEAR(fill(3), 1.f / 25, 0.01f);
  spawn.Dispose();
}

TEST_F(ActionBarTest, ACategoryWithoutASelectedItemOffersItsFirstItem) {
  const std::string trace = testing::TempDir() + "action_bar_fallback.jsonl";
  Play();
  ASSERT_TRUE(platform::Trace::Open(trace));
  for (auto* soldier : platform::Resources::LoadAll<PropertySettings>("Soldiers")) soldier->SetIsSelected(false);
  platform::Resources::Load<PropertySettings>("Ultimate/Ultimate")->SetIsSelected(false);
  bar()->LoadGroup();
  platform::Trace::Close();
  ASSERT_EQ(bar()->GetGroupViewer()->Items().size(), 4u);
  const auto soldiers = platform::Resources::LoadAll<PropertySettings>("Soldiers");
  EXPECT_EQ(image(0, "Foreground")->sprite, soldiers.front()->ForegroundSprite());
  EXPECT_EQ(image(3, "Foreground")->sprite, platform::Resources::Load<PropertySettings>("Ultimate/Ultimate")->ForegroundSprite());

  std::vector<std::string> errors;
  std::ifstream in(trace);
  for (std::string l; std::getline(in, l);) {
    const auto j = nlohmann::json::parse(l);
    if (j["kind"] == "log" && j["name"] == "error") errors.push_back(j["data"]["text"]);
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\"Soldiers\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(soldiers.front()->name()), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("\"Ultimate/Ultimate\""), std::string::npos) << errors[1];

  AllReady();
  PublishMessage(nullptr, MessageType::EnterToPoint);
  ASSERT_TRUE(ClickItem(0));
  ASSERT_TRUE(ClickItem(3));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"medium", "CreateSupports " + soldiers.front()->name(), "heavy",
                                              "CreateUltimate Tank"}));
}

TEST_F(ActionBarTest, ALevelLostAtAPointLeavesTheNextLevelBetweenPoints) {
  Play();
  PublishMessage(nullptr, MessageType::EnterToPoint);
  ASSERT_TRUE(bar()->OnPoint());
  LoseAndRetry();
  EXPECT_FALSE(bar()->OnPoint());
  Play();
  RunFor(2.05);
  ASSERT_TRUE(ClickItem(0));
  EXPECT_EQ(Seen(), std::vector<std::string>{});
  PublishMessage(nullptr, MessageType::EnterToPoint);
  RunFor(2.05);
  ASSERT_TRUE(ClickItem(0));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"medium", "CreateSupports Newbie"}));
}

TEST_F(ActionBarTest, TheBarClosesAtTheFirstLevelEndAndLaterWithThePlayState) {
  Play();
  bus().BroadcastPlayerLose();
  EXPECT_TRUE(_boot->Machine()->IsActive<GameplayState>());
  EXPECT_FALSE(bar()->IsOpen());
  LoseAndRetry();
  Play();
  EXPECT_TRUE(bar()->IsOpen());
  bus().BroadcastPlayerLose();
  EXPECT_TRUE(bar()->IsOpen());
  RunFor(0.65);
  EXPECT_TRUE(bar()->IsOpen());
  ASSERT_TRUE(RunUntil([&] { return _boot->Machine()->IsActive<LoseState>(); }, 0.2));
  EXPECT_FALSE(bar()->IsOpen());
}

}  // namespace
