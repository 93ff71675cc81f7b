/*
 * Builds a map from icon names to code points out of a stylesheet, pairs it with the font file
 * from the same folder, and checks sprites against the pair. FromFolder tests the font file, then
 * reads the stylesheet and passes its text to ParseStylesheet; the first step that fails leaves a
 * reason and an unavailable font. Installed keeps the result of its first call, which the sprite
 * check at the end then reads.
 */
#include "platform/ui/icon_font.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/core/resources.h"
#include "platform/core/validation.h"
#include "platform/ui/widgets.h"

namespace platform::icons {

namespace {
constexpr const char* kPackageDir = "/usr/share/fonts-materialdesignicons-webfont";
constexpr const char* kFontFile = "fonts/materialdesignicons-webfont.ttf";
constexpr const char* kStylesheet = "css/materialdesignicons.css";
constexpr const char* kPrefix = "mdi";
}  // namespace

std::unordered_map<std::string, uint32_t> ParseStylesheet(const std::string& css, const std::string& prefix) {
  std::unordered_map<std::string, uint32_t> out;
  const std::string open = "." + prefix + "-";
  // The search moves on by one character, not past the rule, so a skipped match cannot hide the
  // next one. In ".mdi-spin { } .mdi-car:before" the first match takes in everything up to
  // ":before", is rejected for its spaces, and the next match yields "car".
  for (size_t at = css.find(open); at != std::string::npos; at = css.find(open, at + 1)) {
    const size_t name_begin = at + open.size();
    const size_t name_end = css.find(":before", name_begin);
    if (name_end == std::string::npos) break;
    const std::string name = css.substr(name_begin, name_end - name_begin);
    // A selector list or a rule for something else ("mdi-spin", "mdi-18px.mdi-set") is not an icon.
    if (name.empty() || name.find_first_of(" ,.{}:;") != std::string::npos) continue;
    // Both bounds keep the value inside this rule: a "content:" or backslash after the closing
    // brace belongs to a later one. With no closing brace rule_end is npos, the largest size_t, so
    // an unclosed last rule still counts.
    const size_t rule_end = css.find('}', name_end);
    const size_t content = css.find("content:", name_end);
    if (content == std::string::npos || content > rule_end) continue;
    const size_t slash = css.find('\\', content);
    if (slash == std::string::npos || slash > rule_end) continue;
    size_t n = 0;
    uint32_t code = 0;
    // Six hex digits fill at most 24 bits, so code cannot overflow. At the end of the text the
    // index reaches the string's terminating null, which is no hex digit and stops the loop.
    while (n < 6 && std::isxdigit(static_cast<unsigned char>(css[slash + 1 + n]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(css[slash + 1 + n])));
      code = code * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      ++n;
    }
    // emplace keeps the first code when a name occurs twice.
    if (n > 0) out.emplace(name, code);
  }
  return out;
}

IconFont IconFont::FromFolder(const std::string& folder) {
  IconFont f;
  namespace fs = std::filesystem;
  const fs::path font = fs::path(folder) / kFontFile, css = fs::path(folder) / kStylesheet;
  std::error_code ec;
  if (!fs::is_regular_file(font, ec)) {
    f.problem_ = font.string() + " is missing";
    return f;
  }
  std::ifstream in(css);
  if (!in) {
    f.problem_ = css.string() + " cannot be read";
    return f;
  }
  std::stringstream text;
  text << in.rdbuf();
  f.codes_ = ParseStylesheet(text.str(), kPrefix);
  // A readable stylesheet without a matching rule fails too, so an available font has at least one
  // code.
  if (f.codes_.empty()) {
    f.problem_ = css.string() + " names no icon";
    return f;
  }
  f.font_file_ = font.string();
  f.available_ = true;
  return f;
}

const IconFont& IconFont::Installed() {
  // The environment is read on the first call only; later changes have no effect. A variable set
  // to nothing counts as unset.
  static const IconFont font = [] {
    const char* dir = std::getenv("CONVOY_ICON_FONT_DIR");
    return FromFolder(dir && *dir ? dir : kPackageDir);
  }();
  return font;
}

std::optional<uint32_t> IconFont::CodeOf(const std::string& name) const {
  const auto it = codes_.find(name);
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::icons

// ---- the data check ------------------------------------------------------------------------------

namespace platform::icons {
namespace {

// Every sprite in the resource folders, loaded.
std::vector<const Sprite*> EverySprite() {
  namespace fs = std::filesystem;
  std::vector<const Sprite*> all;
  std::error_code ec;
  // With the error code, a root that cannot be opened gives an empty range instead of an
  // exception. Files directly in the root are passed over.
  for (const auto& entry : fs::directory_iterator(Resources::Root(), ec)) {
    if (!entry.is_directory()) continue;
    for (const Sprite* s : Resources::LoadAll<Sprite>(entry.path().filename().string())) all.push_back(s);
  }
  return all;
}

// Every sprite's picture can be drawn: its icon is in the installed font (a missing font is no fault
// of the data; the game then shows plain plates), and its size is above nothing.
void CheckSpritePictures(std::vector<std::string>& errors) {
  const IconFont& font = IconFont::Installed();
  for (const Sprite* s : EverySprite()) {
    const std::string file = Resources::FileOf(s->path());
    if (!s->glyph.empty() && s->shape != SpriteShape::None)
      errors.push_back(file + ": /glyph: a sprite draws an icon or a shape, not both");
    if (!s->glyph.empty() && font.available()) {
      const auto code = font.CodeOf(s->glyph);
      if (!code)
        errors.push_back(file + ": /glyph: the icon font (" + font.fontFile() + ") has no icon \"" + s->glyph + "\"");
      else if (*code > 0xFFFF)  // the UI draws 16-bit characters only
        errors.push_back(file + ": /glyph: the icon \"" + s->glyph + "\" lies beyond the characters the UI can draw");
    }
    // Written as a negated comparison so that NaN is reported as well as zero and negative scales.
    if (s->HasPicture() && !(s->glyphScale > 0.f))
      errors.push_back(file + ": /glyphScale: must be above 0 for the picture to show");
  }
}

}  // namespace
}  // namespace platform::icons

CONVOY_DATA_CHECK("sprite pictures", platform::icons::CheckSpritePictures);
