// The icon font's names come from its package's stylesheet; the game draws plain plates without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/ui/icon_font.h"

using platform::icons::IconFont;
using platform::icons::ParseStylesheet;
namespace fs = std::filesystem;

namespace {

TEST(IconFont, TheStylesheetGivesEachIconsCodePoint) {
  struct Case {
    const char* what;
    const char* css;
    // Names without the "mdi-" prefix, with the code point read as hexadecimal in either letter
    // case.
    std::vector<std::pair<std::string, uint32_t>> icons;
  };
  const Case cases[] = {
      {"spread out", ".mdi-account:before {\n  content: \"\\F004\";\n}\n\n.mdi-coin:before {\n  content: \"\\F178\";\n}\n",
       {{"account", 0xF004}, {"coin", 0xF178}}},
      {"minified, lower case", ".mdi-flash:before{content:\"\\f241\"}.mdi-lock:before{content:\"\\F33E\"}",
       {{"flash", 0xF241}, {"lock", 0xF33E}}},
      {"other rules and prefixes", ".mdi{display:inline-block}.mdi-spin:before{animation:x 2s}.fa-bomb:before{content:\"\\f1e2\"}"
                                   ".mdi-18px.mdi-set, .mdi-18px.mdi:before{font-size:18px}.mdi-star:before{content:\"\\F4CE\"}",
       {{"star", 0xF4CE}}},
      {"no content", ".mdi-ghost:before{color:red}", {}},
  };
  for (const Case& c : cases) {
    // The prefix picks the rules: ".fa-bomb" has a code point but another prefix, and ".mdi-spin"
    // has the prefix but no content, so neither becomes an icon.
    const auto got = ParseStylesheet(c.css, "mdi");
    // The size catches surplus names, the loop below missing or wrong ones.
    EXPECT_EQ(got.size(), c.icons.size()) << c.what;
    for (const auto& [name, code] : c.icons) {
      ASSERT_TRUE(got.count(name)) << c.what << ": " << name;
      EXPECT_EQ(got.at(name), code) << c.what << ": " << name;
    }
  }
}

TEST(IconFont, AFolderWithoutTheFontOrItsStylesheetSaysWhichFileIsMissing) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("convoy-icons-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "fonts");
  fs::create_directories(dir / "css");

  // With both files absent, the font is the one reported; the stylesheet is named only once the
  // font exists.
  IconFont none = IconFont::FromFolder(dir.string());
  EXPECT_FALSE(none.available());
  EXPECT_NE(none.problem().find("materialdesignicons-webfont.ttf"), std::string::npos) << none.problem();

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // folder is read. Its text is no real font: being present is enough for this check.
  std::ofstream(dir / "fonts" / "materialdesignicons-webfont.ttf") << "font";
  IconFont no_css = IconFont::FromFolder(dir.string());
  EXPECT_FALSE(no_css.available());
  EXPECT_NE(no_css.problem().find("materialdesignicons.css"), std::string::npos) << no_css.problem();

  std::ofstream(dir / "css" / "materialdesignicons.css") << ".mdi-tank:before { content: \"\\F8AA\"; }";
  IconFont font = IconFont::FromFolder(dir.string());
  EXPECT_TRUE(font.available()) << font.problem();
  EXPECT_EQ(font.CodeOf("tank"), 0xF8AAu);
  EXPECT_FALSE(font.CodeOf("bomb"));
  fs::remove_all(dir);
}

TEST(IconFont, TheInstalledPackageHasTheIconsTheGameNames) {
  const IconFont& font = IconFont::Installed();
  // The package is optional, so a machine without it skips the test instead of failing.
  if (!font.available()) GTEST_SKIP() << font.problem() << " (see scripts/packages.txt)";
  EXPECT_GT(font.size(), 1000u);
  EXPECT_EQ(font.CodeOf("account-star"), 0xF017u);
  EXPECT_TRUE(font.CodeOf("hand-pointing-right"));
}

}  // namespace
