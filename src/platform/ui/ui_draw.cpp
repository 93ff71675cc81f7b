#include "platform/ui/ui_draw.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/types.h"
#include "platform/render/camera.h"
#include "platform/render/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/icon_font.h"
#include "platform/ui/ui_module.h"

namespace platform::ui_draw {

namespace {

// Each face baked at two sizes; a text picks the smallest that is not much smaller than it needs.
constexpr std::array<float, 2> kBakedSizes = {28.f, 64.f};
struct Fonts {
  std::array<ImFont*, 2> regular{};
  std::array<ImFont*, 2> bold{};
  bool real_bold = false;
};
Fonts g_fonts;

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// The icons, baked like the text at two sizes, only those that sprites have named: every sprite of
// the "Sprites" folder at start, and the atlas grows when another is first about to be drawn.
constexpr std::array<float, 2> kIconSizes = {48.f, 112.f};
struct Icons {
  std::array<ImFont*, 2> faces{};
  std::set<uint32_t> baked, wanted;
  std::set<std::string> warned;  // names the font does not have
  bool warned_missing = false;
  std::vector<ImWchar> ranges;  // read by the atlas when it is built, after LoadFonts
};
Icons g_icons;

std::optional<uint32_t> IconCode(const Sprite& s) {
  const auto code = icons::IconFont::Installed().CodeOf(s.glyph);
  if (!code && g_icons.warned.insert(s.glyph).second)
    LogWarning("Sprite " + s.path() + " names the icon \"" + s.glyph + "\", which the icon font does not have");
  // Icons beyond the basic plane would need 32-bit characters in ImGui.
  if (code && *code > 0xFFFF) return std::nullopt;
  return code;
}

void LoadIcons() {
  g_icons.faces = {};
  g_icons.baked.clear();
  const auto& font = icons::IconFont::Installed();
  if (!font.available()) {
    if (!g_icons.warned_missing)
      LogWarning("No icon font (" + font.problem() + "): items show plain plates; install fonts-materialdesignicons-webfont");
    g_icons.warned_missing = true;
    return;
  }
  if (g_icons.wanted.empty()) return;
  g_icons.ranges.clear();
  for (uint32_t c : g_icons.wanted) g_icons.ranges.insert(g_icons.ranges.end(), {static_cast<ImWchar>(c), static_cast<ImWchar>(c)});
  g_icons.ranges.push_back(0);
  for (size_t i = 0; i < kIconSizes.size(); ++i)
    g_icons.faces[i] = ImGui::GetIO().Fonts->AddFontFromFileTTF(font.fontFile().c_str(), kIconSizes[i], nullptr,
                                                                  g_icons.ranges.data());
  if (g_icons.faces[0] && g_icons.faces[1]) g_icons.baked = g_icons.wanted;
}

ImFont* AddFont(const char* file, float size) {
  const std::string path = std::string(kFontDir) + file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  return ImGui::GetIO().Fonts->AddFontFromFileTTF(path.c_str(), size);
}

ImFont* Pick(bool bold, float px) {
  const auto& set = bold ? g_fonts.bold : g_fonts.regular;
  return px <= kBakedSizes[0] * 1.15f ? set[0] : set[1];
}

// Screen pixels (origin bottom-left) to ImGui's (origin top-left).
struct Flip {
  float height;
  ImVec2 TopLeft(const Rect& r) const { return {r.x, height - (r.y + r.h)}; }
  ImVec2 BottomRight(const Rect& r) const { return {r.x + r.w, height - r.y}; }
};

ImU32 ToU32(const Color& c) { return ImGui::ColorConvertFloat4ToU32({c.r, c.g, c.b, c.a}); }

Color Shade(const Color& c, float k) { return {std::min(c.r * k, 1.f), std::min(c.g * k, 1.f), std::min(c.b * k, 1.f), c.a}; }

// Turns the vertices added since `first` by `radians` counter-clockwise (on screen) around `centre`.
void Turn(ImDrawList* dl, int first, ImVec2 centre, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImVec2& p = dl->VtxBuffer[i].pos;
    const float x = p.x - centre.x, y = p.y - centre.y;
    // ImGui's y runs down, so a counter-clockwise turn on screen is a clockwise one in its numbers.
    p = {centre.x + x * c + y * s, centre.y - x * s + y * c};
  }
}

void DrawGlyph(ImDrawList* dl, uint32_t code, ImVec2 centre, float px, float degrees, ImU32 col) {
  if (!g_icons.baked.count(code)) return;
  ImFont* font = px <= kIconSizes[0] * 1.15f ? g_icons.faces[0] : g_icons.faces[1];
  const ImFontGlyph* g = font ? font->FindGlyphNoFallback(static_cast<ImWchar>(code)) : nullptr;
  if (!g) return;
  // The glyph's drawn box, centred: fonts place it on a baseline, not in the middle of the em.
  const float k = px / font->FontSize;
  const ImVec2 at(centre.x - (g->X0 + g->X1) * 0.5f * k, centre.y - (g->Y0 + g->Y1) * 0.5f * k);
  const int first = dl->VtxBuffer.Size;
  // The icons live in the basic plane above U+0800: three bytes of UTF-8.
  const char utf8[4] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (code & 0x3F)), 0};
  dl->AddText(font, px, at, col, code >= 0x800 ? utf8 : "");
  if (degrees != 0.f) Turn(dl, first, centre, degrees * math::kDeg2Rad);
}

// A tank seen from the side, facing right, in a box `s` pixels across around `c`.
void DrawTank(ImDrawList* dl, ImVec2 c, float s, const Color& col) {
  auto p = [&](float x, float y) { return ImVec2(c.x + x * s, c.y + y * s); };
  const ImU32 body = ToU32(col), dark = ToU32(Shade(col, 0.55f)), light = ToU32(Shade(col, 1.25f));
  dl->AddRectFilled(p(-0.46f, 0.10f), p(0.46f, 0.36f), dark, 0.13f * s);
  for (float x : {-0.31f, -0.1f, 0.1f, 0.31f}) dl->AddCircleFilled(p(x, 0.23f), 0.075f * s, light);
  dl->AddQuadFilled(p(-0.40f, -0.04f), p(0.36f, -0.04f), p(0.46f, 0.12f), p(-0.46f, 0.12f), body);
  dl->AddRectFilled(p(-0.24f, -0.22f), p(0.14f, -0.04f), body, 0.07f * s);
  dl->AddRectFilled(p(0.12f, -0.16f), p(0.5f, -0.10f), body);
}

// A round bomb with a burning fuse.
void DrawGrenade(ImDrawList* dl, ImVec2 c, float s, const Color& col) {
  auto p = [&](float x, float y) { return ImVec2(c.x + x * s, c.y + y * s); };
  dl->AddCircleFilled(p(-0.04f, 0.1f), 0.34f * s, ToU32(col));
  dl->AddCircleFilled(p(-0.14f, 0.0f), 0.08f * s, ToU32(Shade(col, 1.6f)));
  dl->AddQuadFilled(p(0.08f, -0.28f), p(0.22f, -0.16f), p(0.13f, -0.07f), p(-0.01f, -0.19f), ToU32(Shade(col, 0.7f)));
  dl->AddBezierQuadratic(p(0.15f, -0.22f), p(0.22f, -0.42f), p(0.36f, -0.36f), ToU32(Color(0.85f, 0.75f, 0.55f, col.a)),
                         0.04f * s);
  dl->AddCircleFilled(p(0.37f, -0.37f), 0.075f * s, ToU32(Color(1.f, 0.62f, 0.15f, col.a)));
  dl->AddCircleFilled(p(0.37f, -0.37f), 0.035f * s, ToU32(Color(1.f, 0.95f, 0.6f, col.a)));
}

// The sprite's picture over its plate, in the glyph colour times `tint`.
void DrawPicture(ImDrawList* dl, const Sprite& sprite, const Rect& r, const Color& tint, const Flip& flip) {
  Color col = sprite.glyphColor;
  col = {col.r * tint.r, col.g * tint.g, col.b * tint.b, col.a * tint.a};
  if (col.a <= 0.f) return;
  const float px = std::min(r.w, r.h) * sprite.glyphScale;
  if (px < 2.f) return;
  const Vec2 mid = r.center() + Vec2(r.w * sprite.glyphOffset.x, r.h * sprite.glyphOffset.y);
  const ImVec2 centre(mid.x, flip.height - mid.y);
  switch (sprite.shape) {
    case SpriteShape::Tank: DrawTank(dl, centre, px, col); return;
    case SpriteShape::Grenade: DrawGrenade(dl, centre, px, col); return;
    case SpriteShape::None: break;
  }
  if (sprite.glyph.empty()) return;
  const auto code = IconCode(sprite);
  if (!code) return;
  if (sprite.glyphOutline.a > 0.f) {
    const Color rim = {sprite.glyphOutline.r, sprite.glyphOutline.g, sprite.glyphOutline.b, sprite.glyphOutline.a * tint.a};
    const float d = std::max(1.f, px * 0.035f);
    for (const ImVec2 o : {ImVec2(-d, 0), ImVec2(d, 0), ImVec2(0, -d), ImVec2(0, d), ImVec2(-d, -d), ImVec2(d, d),
                           ImVec2(-d, d), ImVec2(d, -d)})
      DrawGlyph(dl, *code, {centre.x + o.x, centre.y + o.y}, px, sprite.glyphAngle, ToU32(rim));
  }
  DrawGlyph(dl, *code, centre, px, sprite.glyphAngle, ToU32(col));
}

void DrawPlate(ImDrawList* dl, SpritePlate plate, const Rect& r, ImU32 col, const Flip& flip) {
  const ImVec2 a = flip.TopLeft(r), b = flip.BottomRight(r);
  switch (plate) {
    case SpritePlate::None: return;
    case SpritePlate::Rect: dl->AddRectFilled(a, b, col); return;
    case SpritePlate::Round: dl->AddRectFilled(a, b, col, std::min(std::min(r.w, r.h) * 0.18f, 12.f)); return;
    case SpritePlate::Circle:
      dl->AddCircleFilled({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}, std::min(r.w, r.h) * 0.5f, col);
      return;
  }
}

Rect FillRect(Rect r, const Image& img) {
  const float f = img.fillAmount();
  if (img.fillMethod == FillMethod::Horizontal) {
    const float w = r.w * f;
    if (img.fillOrigin == 1) r.x += r.w - w;
    r.w = w;
  } else if (img.fillMethod == FillMethod::Vertical) {
    const float h = r.h * f;
    if (img.fillOrigin == 1) r.y += r.h - h;
    r.h = h;
  }
  return r;
}

// A pie of the rect: from the side `origin` names (0 bottom, 1 right, 2 top, 3 left), `amount` of a
// turn, clockwise or not, as a fan of triangles whose outer points lie on the rect's edge.
void RadialFill(ImDrawList* dl, const Rect& r, const Image& img, ImU32 col, const Flip& flip) {
  const float amount = img.fillAmount();
  if (amount <= 0.f) return;
  constexpr float kTurn = 6.2831853f;
  const float start = std::array<float, 4>{-0.25f, 0.f, 0.25f, 0.5f}[static_cast<size_t>(std::clamp(img.fillOrigin, 0, 3))] * kTurn;
  const float sign = img.fillClockwise ? -1.f : 1.f;
  const Vec2 c = r.center();
  const float hw = r.w * 0.5f, hh = r.h * 0.5f;
  auto edge = [&](float a) {
    const Vec2 d(std::cos(a), std::sin(a));
    const float t = std::min(std::abs(d.x) > 1e-6f ? hw / std::abs(d.x) : FLT_MAX,
                             std::abs(d.y) > 1e-6f ? hh / std::abs(d.y) : FLT_MAX);
    const Vec2 p = c + d * t;
    return ImVec2(p.x, flip.height - p.y);
  };
  // Steps of at most 1/64 turn, plus the corners the pie passes, so the fan follows the rect's edge.
  std::vector<float> turns;  // how far along the pie, in turns
  const int steps = std::max(1, static_cast<int>(std::ceil(amount * 64.f)));
  for (int i = 0; i <= steps; ++i) turns.push_back(amount * static_cast<float>(i) / static_cast<float>(steps));
  for (float k : {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw), std::atan2(-hh, hw)}) {
    float u = std::fmod(sign * (k - start) / kTurn, 1.f);
    if (u < 0.f) u += 1.f;
    if (u > 0.f && u < amount) turns.push_back(u);
  }
  std::sort(turns.begin(), turns.end());
  const ImVec2 centre(c.x, flip.height - c.y);
  const ImDrawListFlags flags = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;  // no seams between the wedges
  for (size_t i = 0; i + 1 < turns.size(); ++i)
    dl->AddTriangleFilled(centre, edge(start + sign * kTurn * turns[i]), edge(start + sign * kTurn * turns[i + 1]), col);
  dl->Flags = flags;
}

void DrawImage(ImDrawList* dl, const Image& img, const UiDrawItem& item, const Rect& r, const Flip& flip) {
  // The image's own colour and the groups' alpha tint the plate and the picture alike.
  Color tint = img.color;
  tint.a = item.alpha;
  // A button that cannot be pressed shows its picture tinted.
  if (const auto* b = FindExact<Button>(img.gameObject()); b && b->graphic() == &img && !b->IsInteractable())
    tint = {tint.r * b->disabledColor.r, tint.g * b->disabledColor.g, tint.b * b->disabledColor.b, tint.a * b->disabledColor.a};
  const Sprite* sprite = img.sprite;
  Color c = tint;
  if (sprite) c = {c.r * sprite->color.r, c.g * sprite->color.g, c.b * sprite->color.b, c.a * sprite->color.a};
  if (c.a > 0.f) {
    const ImU32 col = ToU32(c);
    if (img.imageType == ImageType::Filled && img.fillMethod == FillMethod::Radial360) {
      RadialFill(dl, r, img, col, flip);
    } else {
      const Rect fr = img.imageType == ImageType::Filled ? FillRect(r, img) : r;
      if (fr.w > 0.f && fr.h > 0.f) DrawPlate(dl, sprite ? sprite->plate : SpritePlate::Rect, fr, col, flip);
    }
  }
  if (sprite && sprite->HasPicture() && tint.a > 0.f) DrawPicture(dl, *sprite, r, tint, flip);
}

// Lines of a text wrapped to `width` pixels (no wrapping for a width of 0 or less).
std::vector<std::pair<const char*, const char*>> WrapLines(const ImFont* font, float px, const std::string& text,
                                                           float width) {
  std::vector<std::pair<const char*, const char*>> lines;
  const char* s = text.c_str();
  const char* end = s + text.size();
  const float scale = px / font->FontSize;
  while (s < end) {
    const char* para_end = std::find(s, end, '\n');
    if (width <= 0.f) {
      lines.emplace_back(s, para_end);
    } else {
      const char* p = s;
      do {
        const char* wrap = font->CalcWordWrapPositionA(scale, p, para_end, width);
        if (wrap <= p) wrap = p + 1;
        if (wrap > para_end) wrap = para_end;
        const char* line_end = wrap;
        while (line_end > p && line_end[-1] == ' ') --line_end;
        lines.emplace_back(p, line_end);
        p = wrap;
        while (p < para_end && *p == ' ') ++p;
      } while (p < para_end);
    }
    s = para_end + (para_end < end ? 1 : 0);
    if (para_end + 1 == end) lines.emplace_back(end, end);  // a trailing newline leaves an empty line
  }
  return lines;
}

void DrawTextIn(ImDrawList* dl, const std::string& text, bool bold, float px, const Rect& r, TextAnchor align,
                const Color& color, const Flip& flip) {
  if (text.empty() || px < 1.f || color.a <= 0.f) return;
  ImFont* font = Pick(bold, px);
  const auto lines = WrapLines(font, px, text, r.w);
  const int a = static_cast<int>(align);
  const int column = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
  const float block = px * static_cast<float>(lines.size());
  const ImVec2 tl = flip.TopLeft(r);
  float y = tl.y + (row == 0 ? 0.f : row == 1 ? (r.h - block) * 0.5f : r.h - block);
  const ImU32 col = ToU32(color);
  for (const auto& [b, e] : lines) {
    const float w = font->CalcTextSizeA(px, FLT_MAX, 0.f, b, e).x;
    const float x = tl.x + (column == 0 ? 0.f : column == 1 ? (r.w - w) * 0.5f : r.w - w);
    dl->AddText(font, px, {std::round(x), std::round(y)}, col, b, e);
    if (bold && !g_fonts.real_bold) dl->AddText(font, px, {std::round(x) + 1.f, std::round(y)}, col, b, e);
    y += px;
  }
}

// Window pixels per canvas unit, read off how the layout scaled the widget's rect.
float PixelScale(const UiDrawItem& item, float fallback) {
  const Rect local = UiLayout::LocalRect(item.graphic->gameObject());
  return local.h > 0.f ? item.rect.h / local.h : fallback;
}

void DrawItem(ImDrawList* dl, const UiDrawItem& item, const Rect& r, float scale, const Flip& flip) {
  if (item.graphic->Type() == &ComponentTypeOf<Image>()) {
    DrawImage(dl, *static_cast<const Image*>(item.graphic), item, r, flip);
  } else if (item.graphic->Type() == &ComponentTypeOf<Text>()) {
    const auto* txt = static_cast<const Text*>(item.graphic);
    Color c = txt->color;
    c.a = item.alpha;
    DrawTextIn(dl, txt->text, txt->bold, static_cast<float>(txt->fontSize) * scale, r, txt->alignment, c, flip);
  }
}

void DrawWorldCanvases(UiModule& ui, ImDrawList* dl, const Flip& flip) {
  struct Placed {
    Canvas* canvas;
    Camera* camera;
    Vec3 at;  // the canvas origin on screen, z its depth
  };
  std::vector<Placed> placed;
  for (Canvas* c : ui.canvases) {
    if (c->renderMode != RenderMode::WorldSpace || !c->isRootCanvas() || !c->isActiveAndEnabled()) continue;
    Camera* cam = c->worldCamera() ? c->worldCamera() : Camera::main();
    if (!cam) continue;
    const Vec3 at = cam->WorldToScreenPoint(c->transform()->Position());
    if (at.z <= cam->nearClipPlane || at.z >= cam->farClipPlane) continue;
    placed.push_back({c, cam, at});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.at.z > b.at.z; });
  for (const Placed& p : placed) {
    // Facing the camera: the canvas's plane is laid flat on the screen at its origin's depth.
    const Vec2 k = p.canvas->PixelsPerUnit(*p.camera, p.at.z);
    for (const UiDrawItem& item : ui.WorldDrawList(*p.canvas)) {
      const Rect r{p.at.x + item.rect.x * k.x, p.at.y + item.rect.y * k.y, item.rect.w * k.x, item.rect.h * k.y};
      // Plane units per local unit of the widget, times pixels per plane unit.
      const Rect local = UiLayout::LocalRect(item.graphic->gameObject());
      const float scale = (local.h > 0.f ? item.rect.h / local.h : 1.f) * k.y;
      DrawItem(dl, item, r, scale, flip);
    }
  }
}

}  // namespace

void LoadFonts() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  g_fonts = {};
  for (size_t i = 0; i < kBakedSizes.size(); ++i) {
    g_fonts.regular[i] = AddFont("DejaVuSans.ttf", kBakedSizes[i]);
    g_fonts.bold[i] = AddFont("DejaVuSans-Bold.ttf", kBakedSizes[i]);
  }
  g_fonts.real_bold = g_fonts.bold[0] && g_fonts.bold[1];
  if (!g_fonts.regular[0] || !g_fonts.regular[1] || !g_fonts.real_bold) {
    io.Fonts->Clear();
    ImFont* fallback = io.Fonts->AddFontDefault();
    g_fonts.regular.fill(fallback);
    g_fonts.bold.fill(fallback);
    g_fonts.real_bold = false;
  }
  LoadIcons();
}

void WantEverySpriteIcon() {
  if (!icons::IconFont::Installed().available()) return;
  // The game keeps its sprites in one folder, which it loads anyway; reading every data file for
  // a sprite placed elsewhere would cost start-up more than that sprite's first frame costs.
  for (const Sprite* sprite : Resources::LoadAll<Sprite>("Sprites"))
    if (!sprite->glyph.empty())
      if (const auto code = IconCode(*sprite)) g_icons.wanted.insert(*code);
}

bool WantsNewIcons(const std::vector<UiDrawItem>& items) {
  if (!icons::IconFont::Installed().available()) return false;
  bool news = false;
  for (const UiDrawItem& item : items) {
    if (item.graphic->Type() != &ComponentTypeOf<Image>()) continue;
    const Sprite* sprite = static_cast<const Image*>(item.graphic)->sprite;
    if (!sprite || sprite->glyph.empty()) continue;
    // An icon that could not be baked is asked for once, not at every frame.
    if (const auto code = IconCode(*sprite); code && !g_icons.baked.count(*code)) news |= g_icons.wanted.insert(*code).second;
  }
  return news;
}

void Draw(UiModule& ui, const std::vector<UiDrawItem>& items, float height) {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const Flip flip{height};
  DrawWorldCanvases(ui, dl, flip);
  for (const UiDrawItem& item : items) {
    const float fallback = item.canvas ? item.canvas->scaleFactor() : 1.f;
    DrawItem(dl, item, item.rect, PixelScale(item, fallback), flip);
  }
  for (const GuiLabel& l : ui.LastFrameLabels())
    DrawTextIn(dl, l.text, l.style.bold, static_cast<float>(l.style.fontSize),
               {l.rect.x, l.rect.y, 0.f, l.rect.h}, TextAnchor::MiddleLeft, l.style.color, flip);
}

}  // namespace platform::ui_draw
