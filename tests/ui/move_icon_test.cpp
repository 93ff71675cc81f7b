// The icons that fly to the action bar's coin counter, lent by the real icon pool of the booted game,
// and one killed guard's icon on a real level.
#include <vector>

#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "hud_test_support.h"
#include "platform/render/camera.h"
#include "ui/abbrevation_utility.h"
#include "ui/move_icon.h"
#include "ui/overlay_popup.h"
#include "ui/pool_ui.h"

using namespace game;

namespace {

class MoveIconTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    pool_ = dynamic_cast<PoolUI*>(Service<IPoolUI>());
    ASSERT_NE(pool_, nullptr) << "the icon pool is the real one";
  }
  // A world point in front of the level's camera.
  platform::Vec3 InView() const {
    const platform::Camera* camera = platform::Camera::main();
    return camera ? camera->transform()->Position() + camera->transform()->Forward() * 10.f : platform::Vec3{0, 0, 10};
  }
  int IconsUnderTheBar() const {
    int n = 0;
    for (platform::Transform* child : ui().GetOverlayPopup()->transform()->Children())
      if (child->gameObject()->GetComponent<MoveIcon>()) ++n;
    return n;
  }
  IUiFactory& ui() const { return *game::AllServices::Container().Single<IUiFactory>(); }
  PoolUI* pool_ = nullptr;
};

TEST_F(MoveIconTest, AnIconWaitsFliesToTheCoinCounterAndGoesBackToItsPool) {
  for (bool card : {false, true}) {
    MoveIcon* icon = card ? pool_->GetCard() : pool_->GetCash();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->transform()->Parent(), ui().GetOverlayPopup()->transform());
    int stopped = 0;
    icon->OnStopped.Subscribe([&](MoveIcon*) { ++stopped; });
    const platform::Vec3 from = InView();
    icon->SetPositionAndStartMove(from);
    const platform::Vec3 start = platform::Camera::main()->WorldToScreenPoint(from);
    EXPECT_TRUE(icon->gameObject()->activeSelf());
    EXPECT_NEAR(platform::math::Distance(icon->transform()->Position(), start), 0.f, 0.01f);

    const platform::Vec3 counter = ui().GetOverlayPopup()->CounterCash()->Position();
    EXPECT_EQ(icon->Target(), ui().GetOverlayPopup()->CounterCash()) << "card icons fly to the coin counter too";
    RunFor(icon->WaitTime() * 0.8);
    EXPECT_NEAR(platform::math::Distance(icon->transform()->Position(), start), 0.f, 0.01f) << "the first wait";
    RunFor(icon->WaitTime() * 0.2 + icon->Duration() * 0.5);
    const float left = platform::math::Distance(icon->transform()->Position(), counter);
    EXPECT_LT(left, platform::math::Distance(start, counter) * 0.7f) << "halfway";
    RunFor(icon->Duration() * 0.5 + 0.05);
    EXPECT_LT(platform::math::Distance(icon->transform()->Position(), counter),
              platform::math::Distance(start, counter) * 0.05f) << "landed";
    // On the counter's coin picture, not on a corner of its panel.
    const auto* coin = ui().GetOverlayPopup()->transform()->Find("Body/CounterCash/Coin");
    ASSERT_NE(coin, nullptr);
    const platform::Rect picture = coin->gameObject()->GetComponent<platform::Image>()->ScreenRect();
    EXPECT_TRUE(picture.Contains(platform::Vec2(icon->transform()->Position())))
        << icon->transform()->Position().x << "," << icon->transform()->Position().y;
    EXPECT_EQ(stopped, 0) << "the second wait";
    RunFor(icon->WaitTime() + 0.05);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(icon->gameObject()->activeSelf());
    EXPECT_EQ(card ? pool_->IdleCards() : pool_->IdleCash(), 1);

    // Lent again, it carries one stop handler: released once, idle once.
    EXPECT_EQ(card ? pool_->GetCard() : pool_->GetCash(), icon);
    icon->SetPositionAndStartMove(from);
    RunFor(icon->WaitTime() * 2 + icon->Duration() + 0.1);
    EXPECT_EQ(stopped, 2);
    EXPECT_EQ(card ? pool_->IdleCards() : pool_->IdleCash(), 1);
  }
}

TEST_F(MoveIconTest, APoolKeepsTwentyIdleIconsAndTheLevelEndEmptiesBoth) {
  std::vector<MoveIcon*> icons;
  for (int i = 0; i < 30; ++i) icons.push_back(pool_->GetCash());
  for (MoveIcon* icon : icons) icon->SetPositionAndStartMove(InView());
  MoveIcon* card = pool_->GetCard();
  card->SetPositionAndStartMove(InView());
  RunFor(2);
  EXPECT_EQ(pool_->IdleCash(), PoolUI::MaxSize);
  EXPECT_EQ(pool_->IdleCards(), 1);
  Frames(1);
  EXPECT_EQ(IconsUnderTheBar(), PoolUI::MaxSize + 1) << "the icons past the limit are gone";

  // One icon in flight as the level ends comes back into the emptied pool and is lent next.
  MoveIcon* flying = pool_->GetCash();
  flying->SetPositionAndStartMove(InView());
  Service<IEventBus>()->BroadcastLevelFinished();
  EXPECT_EQ(pool_->IdleCash(), 0);
  EXPECT_EQ(pool_->IdleCards(), 0);
  RunFor(2);
  EXPECT_EQ(pool_->IdleCash(), 1);
  EXPECT_EQ(IconsUnderTheBar(), 1);
  EXPECT_EQ(pool_->GetCash(), flying);
}

// On a real level: guards killed at a stop point pay the level, and each starts an icon that lands
// while the level coin counter rolls to the new sum.
class KilledGuardTest : public MoveIconTest {
 protected:
  void BeforeBoot() override { platform::PrefStore::Main().SetInt("LevelNumber", 1); }
};

TEST_F(KilledGuardTest, EachGuardsCoinsFlyToTheCounterThatShowsThem) {
  bool atPoint = false;
  auto sub = ReceiveMessage(MessageType::EnterToPoint, [&](const UniMessage&) { atPoint = true; });
  ASSERT_TRUE(ClickAndSettle("StartPopup/Body/StartButton"));
  ASSERT_TRUE(RunUntil([&] { return atPoint; }, 30));
  ASSERT_EQ(level_->CoinsCount().Value(), 0);

  engine().scripted().PressKey(platform::Key::D);
  Frames(2);
  const int coins = level_->CoinsCount().Value();
  ASSERT_GT(coins, 0);
  std::vector<platform::Ref<MoveIcon>> running;
  for (platform::Transform* child : ui().GetOverlayPopup()->transform()->Children())
    if (auto* icon = child->gameObject()->GetComponent<MoveIcon>(); icon && icon->IsRunning()) running.emplace_back(icon);
  EXPECT_GE(running.size(), 1u);

  RunFor(0.5);
  EXPECT_EQ(TextAt("OverlayPopup/Body/CounterCash/Value"), AbbrevationUtility::AbbreviateNumber(static_cast<float>(coins)));
  RunFor(1.5);
  for (auto& icon : running) {
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->IsRunning());
    EXPECT_FALSE(icon->gameObject()->activeSelf());
  }
  EXPECT_EQ(pool_->IdleCash(), static_cast<int>(running.size()));
}

}  // namespace
