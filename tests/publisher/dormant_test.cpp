// The pieces the game's own flow never calls: the frame-rate label and the placeholder ads module.
#include "platform/services/device_info.h"
#include "platform/ui/gui.h"
#include "publisher/ads_module.h"
#include "publisher/fps_viewer.h"
#include "publisher/publisher_test_support.h"

using namespace publisher_test;

namespace {

// Drives the frame-rate label and the ads module directly, outside the game's flow. The label is
// read back as the last text the gui drew, so frames must run before it is checked. The module is
// judged by its callbacks, its log lines and its answer to a forced network state.
class DormantTest : public SdkTest {};

TEST_F(DormantTest, FrameRateLabelShowsTheLastFrame) {
  platform::Instantiate(*platform::Resources::RequireTemplate("Vantrel/FPSViewer"));
  Frames(3);
  EXPECT_EQ(platform::gui::LastLabel(), "FPS: 59") << "1 / (1/60 s in single precision), truncated";
  auto* viewer = platform::GameObject::Create("Viewer")->AddComponent<FPSViewer>();
  Frames(1);
  EXPECT_EQ(viewer->style.fontSize, 50);
  EXPECT_TRUE(viewer->style.bold);
  // While game time stands still the rate is infinite, shown as the smallest integer.
  platform::Time::SetTimeScale(0);
  Frames(1);
  EXPECT_EQ(platform::gui::LastLabel(), "FPS: -2147483648");
  // The time scale is set through a static call, so it is put back for whatever runs next.
  platform::Time::SetTimeScale(1);
}

TEST_F(DormantTest, AdsModuleAlwaysCallsBackSuccessAndLogsOnlyWhileEnabled) {
  // Opened before the module is made, because the first expected line, "Show banner", comes ahead
  // of both show calls.
  platform::log::Capture logged;
  game::AdsModule ads;
  EXPECT_TRUE(ads.AdsIsEnable());
  EXPECT_TRUE(ads.RewardedAdsIsReady());
  EXPECT_TRUE(ads.InterstitialAdsIsReady());
  std::vector<std::string> got;
  auto cb = [&](const std::string& result, const std::string& error, int amount) {
    got.push_back(result + "|" + error + "|" + std::to_string(amount));
  };
  ads.ShowReward(cb, game::AdPlacements::InterstitialNextLevel, 3);
  ads.ShowInterstitial(cb, game::AdPlacements::InterstitialNextLevel);
  ads.SetAdsIsEnable(false);
  ads.ShowReward(cb, game::AdPlacements::InterstitialRestartClick, 7);
  ads.ShowInterstitial(cb, game::AdPlacements::InterstitialRestartClick);
  ads.LoadBanner();
  // The amount given to ShowReward comes back as the third field (3, then 7), while
  // ShowInterstitial takes none and reports 0. The middle field, the error, stays empty even after
  // ads are switched off.
  EXPECT_EQ(got, (std::vector<std::string>{"success||3", "success||0", "success||7", "success||0"}));
  EXPECT_EQ(logged.Lines(), (std::vector<std::string>{"Show banner", "Show Reward", "Show Interstitial", "Hide banner"}));
}

TEST_F(DormantTest, NetworkCheckFollowsReachability) {
  game::AdsModule ads;
  platform::DeviceInfo::SetReachabilityOverride(platform::NetworkReachability::NotReachable);
  EXPECT_FALSE(ads.NetworkIsEnable());
  platform::DeviceInfo::SetReachabilityOverride(platform::NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_TRUE(ads.NetworkIsEnable());
  platform::DeviceInfo::SetReachabilityOverride(std::nullopt);
}

}  // namespace
