// The action bar's level progress view over real levels, and the start screen's views of the
// items selected in the shop.
#include <string>

#include "framework/events/uni_message.h"
#include "framework/services/later_services.h"
#include "framework/settings/property_settings.h"
#include "hud_test_support.h"
#include "level/track/trail_follower.h"
#include "platform/spline/spline.h"
#include "ui/viewers.h"

using namespace game;

namespace {

class PathViewerTest : public hud_test::HudTest {
 protected:
  platform::GameObject* View() { return At("OverlayPopup/Body/PathViewer"); }
  float Fill() { return At<platform::Image>("OverlayPopup/Body/PathViewer/Track/Fill")->fillAmount(); }
  platform::SplineFollower* Leader() { return Service<IPlayerService>()->TrailFollower()->SplineFollower(); }
};

TEST_F(PathViewerTest, HiddenOnTheFirstLevelThenFollowsEachLevelsTrackLeader) {
  Play();
  EXPECT_FALSE(View()->activeSelf()) << "level 0";
  WinPlayedLevel();
  Play();
  ASSERT_TRUE(View()->activeSelf());
  EXPECT_EQ(TextAt("OverlayPopup/Body/PathViewer/Badge/Level"), "1");
  EXPECT_LT(Fill(), 0.05f) << "the leader stands near the start";
  const float atStart = Fill();
  RunFor(4);
  EXPECT_GT(Fill(), atStart + 0.02f);
  // The leader may move on in the same physics step, after the view has read it.
  EXPECT_NEAR(Fill(), static_cast<float>(Leader()->percent()), 0.005f);
  Leader()->SetPercent(1);
  Frames(3);
  EXPECT_FLOAT_EQ(Fill(), 1.f) << "the end of the track";

  // Between the old level's end and the next level's play the fill stays.
  Leader()->SetPercent(0.6);
  Frames(3);
  const float shown = Fill();
  WinPlayedLevel();
  RunFor(0.5);
  EXPECT_FLOAT_EQ(Fill(), shown);
  Play();
  EXPECT_EQ(TextAt("OverlayPopup/Body/PathViewer/Badge/Level"), "2");
  EXPECT_LT(Fill(), 0.05f) << "the new level's leader";
}

class TitleViewersTest : public hud_test::HudTest {
 protected:
  platform::Sprite* Art(const char* viewer) {
    return At<platform::Image>(std::string("StartPopup/Body/Team/") + viewer + "/Art")->sprite;
  }
  static platform::Sprite* Sprite(const std::string& name) {
    return platform::Resources::Load<platform::Sprite>("Sprites/Items/" + name);
  }
  template <class T = UnitSettings>
  static T* Asset(const std::string& path) { return platform::Resources::Load<T>(path); }
};

TEST_F(TitleViewersTest, TheStartScreenShowsTheSelectionAndFollowsTheShop) {
  EXPECT_EQ(Art("Soldier"), Sprite("Newbie"));
  EXPECT_EQ(Art("Support"), Sprite("Healer"));
  EXPECT_EQ(Art("Skill"), Sprite("Grenade"));

  // Bought and selected in the shop: the soldier view switches at once.
  vars_->AddCoins(1500);
  OpenUpgradeScreen();
  ASSERT_TRUE(ClickAndSettle("UpgradePopup/Body/Shop/Soldiers/Content/Veteran"));
  EXPECT_EQ(Art("Soldier"), Sprite("Veteran"));
  EXPECT_EQ(Art("Support"), Sprite("Healer"));

  // The first selected asset of a list decides, in load order (Healer before Miner).
  struct Case {
    bool healer, miner;
    const char* shown;
  } cases[] = {{false, true, "Miner"}, {true, true, "Healer"}, {false, false, "Healer"}};
  for (const auto& c : cases) {
    Asset("Supports/Healer")->SetIsSelected(c.healer);
    Asset("Supports/Miner")->SetIsSelected(c.miner);
    PublishMessage(nullptr, MessageType::Selected);
    EXPECT_EQ(Art("Support"), Sprite(c.shown)) << c.healer << c.miner;
  }
  EXPECT_EQ(Art("Soldier"), Sprite("Veteran"));
}

}  // namespace
