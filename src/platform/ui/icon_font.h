// The icon font that sprites draw their pictures with: Material Design Icons from Debian's
// fonts-materialdesignicons-webfont. A sprite names an icon by the name the package's stylesheet
// gives it ("account-star" for ".mdi-account-star"); the code point comes from that stylesheet, so
// the font and the names always agree. Without the package the game draws plain plates and says so
// once in the log. CONVOY_ICON_FONT_DIR points at another copy of the package's folder (tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::icons {

// Name -> code point for every ".PREFIX-NAME:before { content: "\XXXX"; }" rule of a stylesheet.
std::unordered_map<std::string, uint32_t> ParseStylesheet(const std::string& css, const std::string& prefix);

class IconFont {
 public:
  // The installed font, looked up once.
  static const IconFont& Installed();
  // Looks the font up in a package folder (with fonts/ and css/ as Debian lays them out).
  static IconFont FromFolder(const std::string& folder);

  bool available() const { return available_; }
  // Why it is not available: the file that is missing or unreadable.
  const std::string& problem() const { return problem_; }
  const std::string& fontFile() const { return font_file_; }
  std::optional<uint32_t> CodeOf(const std::string& name) const;
  size_t size() const { return codes_.size(); }

 private:
  bool available_ = false;
  std::string problem_, font_file_;
  std::unordered_map<std::string, uint32_t> codes_;
};

}  // namespace platform::icons
