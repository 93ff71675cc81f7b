// The game in a real window: convoy runs under xvfb-run (Mesa's software GL) on a small test scene,
// takes a screenshot, and the picture is checked against the UI dump and the camera's projection.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/render/png.h"
#include "platform/test_support.h"
#include "platform/window_run.h"

using namespace platform;
using window_test::Describe;
using window_test::Near;
using window_test::Shell;
namespace fs = std::filesystem;

namespace {

// Where the test scene's objects are on screen, from the same scene loaded headless.
Vec2 ScreenPointOf(const std::string& object, const Vec3& offset = Vec3(0.f)) {
  Resources::SetRoot(std::string(CONVOY_TEST_DATA_DIR) + "/Resources");
  Engine engine;
  engine.world().scenes().LoadScene("RenderTest");
  engine.StepFrames(2);
  Vec2 at(-1.f);
  for (GameObject* root : engine.world().Roots())
    if (root->name() == object) at = Vec2(Camera::main()->WorldToScreenPoint(root->transform()->Position() + offset));
  Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
  return at;
}

class RenderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window_test::HaveXvfb())
      GTEST_SKIP() << "xvfb-run is not installed (see scripts/packages.txt)";
    dir_ = fs::temp_directory_path() / ("convoy-window-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST_F(RenderWindowTest, ScreenshotShowsTheSceneAndTheWidgetsWhereTheirRectsSay) {
  const fs::path shot = dir_ / "shot.png", dump = dir_ / "ui.json", script = dir_ / "shot.script";
  std::ofstream(script) << "frames 30\ndump-ui " << dump.string() << "\nscreenshot " << shot.string() << "\nquit\n";
  const std::string cmd = window_test::WindowRun("--resources " + std::string(CONVOY_TEST_DATA_DIR) +
                                                 "/Resources --scene RenderTest --data-dir " + (dir_ / "data").string() +
                                                 " --script " + script.string());
  const auto [status, out] = Shell(cmd);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("in a window"), std::string::npos) << out;

  std::string err;
  const auto img = ReadPng(shot.string(), &err);
  ASSERT_TRUE(img) << err;
  ASSERT_EQ(img->width, 540);
  ASSERT_EQ(img->height, 960);

  // Not blank: many colours, none of them covering nearly all of the picture (the flat ground is the most).
  std::map<uint32_t, int> counts;
  for (size_t i = 0; i < img->pixels.size(); i += 4)
    ++counts[img->pixels[i] | img->pixels[i + 1] << 8 | img->pixels[i + 2] << 16];
  int most = 0;
  for (const auto& [c, n] : counts) most = std::max(most, n);
  EXPECT_GT(counts.size(), 100u);
  EXPECT_LT(most, 540 * 960 * 3 / 4);

  // The magenta marker fills exactly the rect the UI dump gives it.
  std::ifstream in(dump);
  const auto widgets = nlohmann::json::parse(in);
  std::map<std::string, nlohmann::json> by_path;
  for (const auto& w : widgets) by_path[w["path"]] = w;
  ASSERT_TRUE(by_path.count("Hud/Marker"));
  const auto r = by_path["Hud/Marker"]["rect"];
  const int x = static_cast<int>(r[0].get<float>()), y = static_cast<int>(r[1].get<float>());
  const int w = static_cast<int>(r[2].get<float>()), h = static_cast<int>(r[3].get<float>());
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({20, 20, 100, 100}));
  const Color magenta(1, 0, 1);
  for (auto [px, py] : {std::pair{x + w / 2, y + h / 2}, {x + 1, y + 1}, {x + w - 2, y + h - 2}})
    EXPECT_TRUE(Near(img->At(px, py), magenta)) << px << "," << py << " is " << Describe(img->At(px, py));
  for (auto [px, py] : {std::pair{x - 2, y + h / 2}, {x + w + 1, y + h / 2}, {x + w / 2, y + h + 1}})
    EXPECT_FALSE(Near(img->At(px, py), magenta)) << px << "," << py << " is outside the marker";

  // The energy bar is filled 45% from the left.
  const auto fill = by_path["Hud/Energy/Fill"]["rect"];
  const float fx = fill[0].get<float>(), fy = fill[1].get<float>(), fw = fill[2].get<float>(), fh = fill[3].get<float>();
  const Color blue_fill(0x40 / 255.f, 0xA0 / 255.f, 1.f);
  EXPECT_TRUE(Near(img->At(static_cast<int>(fx + fw * 0.1f), static_cast<int>(fy + fh * 0.5f)), blue_fill));
  EXPECT_FALSE(Near(img->At(static_cast<int>(fx + fw * 0.9f), static_cast<int>(fy + fh * 0.5f)), blue_fill));

  // The cooldown is a pie 0.7 of a turn clockwise from the top: all but the upper-left part.
  const auto pie = by_path["Hud/Cooldown"]["rect"];
  const float cx = pie[0].get<float>() + pie[2].get<float>() / 2, cy = pie[1].get<float>() + pie[3].get<float>() / 2;
  const float q = pie[2].get<float>() / 4;
  const Color white(1, 1, 1);
  EXPECT_TRUE(Near(img->At(static_cast<int>(cx + q), static_cast<int>(cy + q)), white)) << "upper right";
  EXPECT_TRUE(Near(img->At(static_cast<int>(cx - q), static_cast<int>(cy - q)), white)) << "lower left";
  EXPECT_FALSE(Near(img->At(static_cast<int>(cx - q), static_cast<int>(cy + q)), white)) << "upper left";

  // 3D: the meshes are where the camera's projection puts them, in their lit colours.
  const Vec2 box = ScreenPointOf("RedBox");
  const Color at_box = img->At(static_cast<int>(box.x), static_cast<int>(box.y));
  EXPECT_TRUE(at_box.r > 0.4f && at_box.r > 3 * at_box.g && at_box.r > 3 * at_box.b) << Describe(at_box);
  const Vec2 sphere = ScreenPointOf("BlueSphere");
  const Color at_sphere = img->At(static_cast<int>(sphere.x), static_cast<int>(sphere.y));
  EXPECT_TRUE(at_sphere.b > 0.4f && at_sphere.b > 2 * at_sphere.r && at_sphere.b > at_sphere.g) << Describe(at_sphere);
  // The bar above the unit faces the camera, its left part green.
  const Vec2 bar = ScreenPointOf("Unit", {-0.3f, 1.4f, 0.f});
  const Color at_bar = img->At(static_cast<int>(bar.x), static_cast<int>(bar.y));
  EXPECT_TRUE(Near(at_bar, {0x30 / 255.f, 0xD0 / 255.f, 0x40 / 255.f}, 0.05f)) << Describe(at_bar);
  // A particle is a round puff: full at its heart, fading across its radius, nothing at its rim.
  const Vec2 puff = ScreenPointOf("Puff");
  auto puff_at = [&](float share) {
    const Vec2 p = ScreenPointOf("Puff", {1.5f * share, 0.f, 0.f});
    return img->At(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  const Color cyan(0, 1, 1);
  const Color heart = img->At(static_cast<int>(puff.x), static_cast<int>(puff.y));
  EXPECT_TRUE(Near(heart, cyan, 0.08f)) << "heart " << Describe(heart);
  const Color half = puff_at(0.6f), rim = puff_at(0.97f);
  EXPECT_TRUE(half.g - half.r > 0.3f && !Near(half, cyan, 0.15f)) << "part way out " << Describe(half);
  EXPECT_LT(rim.g - rim.r, 0.25f) << "at the rim " << Describe(rim);
  // The glowing lamp outshines its dark base colour.
  const Vec2 lamp = ScreenPointOf("Lamp");
  const Color at_lamp = img->At(static_cast<int>(lamp.x), static_cast<int>(lamp.y));
  EXPECT_GT(at_lamp.r, 0.9f) << Describe(at_lamp);
}

TEST_F(RenderWindowTest, BackquoteShowsTheConsoleOverTheGame) {
  const fs::path before = dir_ / "before.png", after = dir_ / "after.png", script = dir_ / "console.script";
  std::ofstream(script) << "frames 10\nscreenshot " << before.string() << "\nkey BackQuote\nframes 2\nscreenshot "
                        << after.string() << "\nquit\n";
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(CONVOY_BINARY_DIR) +
                          "/convoy --resources " + CONVOY_TEST_DATA_DIR + "/Resources --scene RenderTest --data-dir " +
                          (dir_ / "data").string() + " --script " + script.string() + " 2>&1";
  const auto [status, out] = Shell(cmd);
  ASSERT_EQ(status, 0) << out;
  std::string err;
  const auto a = ReadPng(before.string(), &err), b = ReadPng(after.string(), &err);
  ASSERT_TRUE(a && b) << err;
  // The console's window stands at the top left, 520 x 360 pixels from (10, 10) down.
  int changed = 0, outside = 0;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      const bool differs = !Near(a->At(x, y), b->At(x, y), 0.01f);
      const bool in_console = x >= 10 && x < 530 && y >= b->height - 370 && y < b->height - 10;
      if (in_console) changed += differs;
      else outside += differs;
    }
  EXPECT_GT(changed, 520 * 360 / 2) << "the console covers its corner";
  EXPECT_LT(outside, 540 * 960 / 100) << "and nothing else";
}

TEST(RenderWindow, AWindowThatCannotOpenStopsTheRunWithAClearMessage) {
  const fs::path dir = fs::temp_directory_path() / ("convoy-nowindow-" + std::to_string(::getpid()));
  const std::string cmd = "DISPLAY=:97 SDL_VIDEODRIVER=x11 " + std::string(CONVOY_BINARY_DIR) + "/convoy --data-dir " +
                          (dir / "data").string() + " --frames 5 2>&1";
  const auto [status, out] = Shell(cmd);
  fs::remove_all(dir);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cannot open the window"), std::string::npos) << out;
}
