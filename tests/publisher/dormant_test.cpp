// The pieces the game's own flow never calls: the frame-rate label.
#include "platform/ui/gui.h"
#include "publisher/fps_viewer.h"
#include "publisher/publisher_test_support.h"

using namespace publisher_test;

namespace {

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
  platform::Time::SetTimeScale(1);
}

}  // namespace
