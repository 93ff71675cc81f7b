// The game's pictures in a real window: the built game plays to the second level's first stop point
// under xvfb-run; at the rects its UI dump gives, each action-bar item shows its icon over its plate,
// and the grenade strike's marker is on the screen from the moment the strike opens. Without the icon
// font the game still runs, with plain plates and a warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/fields.h"
#include "platform/render/png.h"
#include "platform/window_run.h"

using namespace platform;
using window_test::Near;
namespace fs = std::filesystem;

namespace {

// To the second level (the first won with the developer key R) and the truck standing at its first
// point (it stops there about 7 s after the start click).
constexpr const char* kToTheStopPoint =
    "wait 1.5\nclick MainCanvas/StartPopup/Body/StartButton\nwait 2\nkey R\nwait 5\n"
    "click MainCanvas/WinPopup/Body/NextButton\nwait 2\nclick MainCanvas/StartPopup/Body/StartButton\nwait 11\nkey W\n"
    "frames 2\n";

// A data file's colour, read as the game reads it.
Color ParseColor(const nlohmann::json& j) {
  std::vector<std::string> errors;
  platform::LoadContext ctx("a sprite's colour", &errors);
  Color c;
  platform::FieldCodec<Color>::Read(j, c, ctx);
  EXPECT_TRUE(errors.empty()) << j;
  return c;
}

nlohmann::json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

// The share of the pixels inside `r` (screen pixels, origin bottom-left) that are near `c`.
float Share(const RgbaImage& img, const nlohmann::json& r, const Color& c, float eps = 0.06f) {
  const int x0 = static_cast<int>(r[0].get<float>()), y0 = static_cast<int>(r[1].get<float>());
  const int w = static_cast<int>(r[2].get<float>()), h = static_cast<int>(r[3].get<float>());
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += Near(img.At(x, y), c, eps) ? 1 : 0;
  return w * h > 0 ? static_cast<float>(n) / static_cast<float>(w * h) : 0.f;
}

int Count(const RgbaImage& img, const Color& c, float eps) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += Near(img.At(x, y), c, eps) ? 1 : 0;
  return n;
}

class PicturesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!window_test::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (see scripts/packages.txt)";
    dir_ = fs::temp_directory_path() /
           ("convoy-pictures-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Plays the script in a window; the run's output.
  std::string Play(const std::string& script, const std::string& env = "") {
    const fs::path file = dir_ / "run.script";
    std::ofstream(file) << script << "quit\n";
    const auto [status, out] = window_test::Shell(
        window_test::WindowRun("--data-dir " + (dir_ / "data").string() + " --script " + file.string(), env));
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  RgbaImage Shot(const std::string& name) {
    std::string err;
    auto img = ReadPng((dir_ / name).string(), &err);
    EXPECT_TRUE(img) << err;
    return img ? *img : RgbaImage{};
  }
  // The action bar's item pictures by item: their rect and their sprite's data.
  std::map<std::string, std::pair<nlohmann::json, nlohmann::json>> ItemPictures(const std::string& dump) {
    std::map<std::string, std::pair<nlohmann::json, nlohmann::json>> out;
    for (const auto& w : ReadJson(dir_ / dump)) {
      const std::string path = w["path"];
      const size_t at = path.find("/Item");
      if (path.rfind("MainCanvas/OverlayPopup/", 0) != 0 || at == std::string::npos || !w["active"].get<bool>()) continue;
      if (path.size() < 11 || path.substr(path.size() - 11) != "/Foreground" || w["sprite"].is_null()) continue;
      const fs::path sprite = fs::path(CONVOY_DEFAULT_DATA_DIR) / "Resources" / (w["sprite"].get<std::string>() + ".json");
      out[path.substr(at + 1, 5)] = {w["rect"], ReadJson(sprite)};
    }
    return out;
  }
  fs::path dir_;
};

}  // namespace

TEST_F(PicturesWindowTest, EachItemOfTheBarShowsItsPictureOnAnOpaqueStripAndTheStrikeItsMarkerAtOnce) {
  const std::string out = Play(std::string(kToTheStopPoint) + "dump-ui " + (dir_ / "bar.json").string() + "\nscreenshot " +
                               (dir_ / "bar.png").string() + "\nclick MainCanvas/OverlayPopup/**/Item2\nframes 2\nscreenshot " +
                               (dir_ / "strike.png").string() + "\n");
  EXPECT_EQ(out.find("No icon font"), std::string::npos) << out;
  const RgbaImage bar = Shot("bar.png"), strike = Shot("strike.png");
  const auto items = ItemPictures("bar.json");
  ASSERT_EQ(items.size(), 4u) << "soldier, support, skill and tank";
  for (const auto& [item, picture] : items) {
    const auto& [rect, sprite] = picture;
    ASSERT_TRUE(sprite.contains("glyph") || sprite.contains("shape")) << item << " has no picture in its data";
    // The plate shows around the picture, and the picture covers a good part of it.
    EXPECT_GT(Share(bar, rect, ParseColor(sprite["color"])), 0.15f) << item << ": its plate";
    EXPECT_GT(Share(bar, rect, ParseColor(sprite["glyphColor"])), 0.08f) << item << ": its picture over the plate";
  }
  // Nothing of the fight shows through the strip under the items: down both its edges and across the
  // row of the energy costs it is its own colour.
  nlohmann::json strip;
  for (const auto& w : ReadJson(dir_ / "bar.json"))
    if (w["path"] == "MainCanvas/OverlayPopup/Body/GroupViewer") strip = w["rect"];
  ASSERT_FALSE(strip.is_null());
  const Color strip_color = ParseColor(ReadJson(fs::path(CONVOY_DEFAULT_DATA_DIR) / "Resources/Sprites/UI/BarStrip.json")["color"]);
  const float sx = strip[0].get<float>(), sy = strip[1].get<float>(), sw = strip[2].get<float>(), sh = strip[3].get<float>();
  for (float up : {0.03f, 0.2f, 0.5f, 0.8f, 0.97f})
    for (float across : {0.005f, 0.995f}) {
      const Color c = bar.At(static_cast<int>(sx + sw * across), static_cast<int>(sy + sh * up));
      EXPECT_TRUE(Near(c, strip_color, 0.02f)) << "strip at " << across << ", " << up << " is " << window_test::Describe(c);
    }
  // The marker's ring, in its own colour, appears with the strike.
  const Color ring = ParseColor(ReadJson(fs::path(CONVOY_DEFAULT_DATA_DIR) / "Resources/Materials/MarkerRing.json")["color"]);
  const int before = Count(bar, ring, 0.04f), after = Count(strike, ring, 0.04f);
  EXPECT_GT(after - before, 150) << "ring pixels before the strike " << before << ", with it " << after;
}

TEST_F(PicturesWindowTest, WithoutTheIconFontTheBarShowsPlainPlatesAndSaysWhy) {
  const std::string out = Play(std::string(kToTheStopPoint) + "dump-ui " + (dir_ / "bar.json").string() + "\nscreenshot " +
                                   (dir_ / "bar.png").string() + "\n",
                               "CONVOY_ICON_FONT_DIR=" + (dir_ / "no-font").string());
  EXPECT_NE(out.find("No icon font"), std::string::npos) << out;
  const RgbaImage bar = Shot("bar.png");
  const auto items = ItemPictures("bar.json");
  ASSERT_EQ(items.size(), 4u);
  for (const auto& [item, picture] : items) {
    const auto& [rect, sprite] = picture;
    if (!sprite.contains("glyph")) continue;  // drawn shapes need no font
    EXPECT_GT(Share(bar, rect, ParseColor(sprite["color"])), 0.6f) << item << ": a plain plate";
    EXPECT_LT(Share(bar, rect, ParseColor(sprite["glyphColor"])), 0.01f) << item << ": no icon";
  }
}
