/*
 * Turns the canvases' object trees into flat draw lists, and the pointer into clicks by walking
 * the screen list backwards, so whatever is drawn on top is also what takes the tap. Rects come
 * from the last layout: BeginFrame lays out before it reads the pointer, and the script hooks lay
 * out for themselves because they may run between frames. Labels pile up through AddLabel and
 * become the last frame's labels in EndFrame. Button searches carry a PathMatcher state down the
 * tree, which lets them drop a branch whose names can no longer match.
 */
#include "platform/ui/ui_module.h"

#include <algorithm>
#include <fstream>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/input/automation.h"
#include "platform/input/input.h"
#include "platform/render/registry.h"
#include "platform/render/screen.h"
#include "platform/ui/canvas.h"

namespace platform {

CONVOY_WORLD_MODULE(600, "ui", { return std::make_unique<UiModule>(engine); });

namespace {

// The hooks capture nothing and look up the current module on each call, so they hold no pointer
// to a module that has since been destroyed.
void InstallAutomation() {
  auto& a = Automation::Get();
  a.find_button = [](const std::string& pattern) -> std::optional<Vec2> {
    UiModule* ui = UiModule::Get();
    if (!ui) return std::nullopt;
    ui->LayoutAll();
    Button* b = ui->FindButton(pattern);
    if (!b) return std::nullopt;
    return b->ScreenRect().center();
  };
  a.dump_ui = [](const std::string& file, std::string* error) {
    UiModule* ui = UiModule::Get();
    if (!ui) {
      if (error) *error = "this run has no UI";
      return false;
    }
    ui->LayoutAll();
    std::ofstream out(file, std::ios::trunc);
    if (out) out << ui->Dump().dump(2) << "\n";
    if (!out) {
      if (error) *error = "cannot write " + file;
      return false;
    }
    return true;
  };
}

// The box around a local rect's corners taken through `m` (dropping z).
Rect InPlane(const Mat4& m, const Rect& local) {
  // Starts inside out, so the first corner sets both ends. All four corners are needed because `m`
  // may rotate: a 4 by 2 rect at the origin turned 90 degrees counter-clockwise gives the box {-2,
  // 0, 2, 4}.
  Vec2 lo(INFINITY), hi(-INFINITY);
  for (const Vec2& k : {local.min(), Vec2(local.x + local.w, local.y), local.max(), Vec2(local.x, local.y + local.h)}) {
    const Vec2 p(m * Vec4(k.x, k.y, 0.f, 1.f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Widgets that sort as one block. Items keep hierarchy order inside it; sorting moves whole
// batches only.
struct Batch {
  int order = 0;
  size_t seq = 0;
  std::vector<UiDrawItem> items;
};

// `plane`, when given, maps world space to a world canvas's own plane: the rects are then in its
// local units instead of window pixels.
void Collect(GameObject* go, const Canvas* root, Canvas* sort_canvas, size_t batch, float alpha, bool blocks,
             std::vector<Batch>& batches, const Mat4* plane = nullptr) {
  if (!go->activeInHierarchy() || go->IsDestroying()) return;
  // The root canvas arrives as `sort_canvas` with its batch already made, so it must not open a
  // second one here. A nested canvas that is disabled cuts off its whole subtree; one without
  // overrideSorting stays in the batch around it.
  if (auto* c = FindExact<Canvas>(go); c && c != sort_canvas) {
    if (!c->enabled()) return;
    if (c->overrideSorting) {
      batches.push_back({c->sortingOrder, batches.size(), {}});
      // Kept as an index, not a reference: a push_back deeper in the walk may reallocate
      // `batches`.
      batch = batches.size() - 1;
      sort_canvas = c;
    }
  }
  if (const auto* g = FindExact<CanvasGroup>(go); g && g->enabled()) {
    // Nested groups multiply: two groups at 0.5 over an image at 0.8 give 0.2. Once one group lets
    // taps through, no group below it can block them again. Both values are passed by copy, so
    // siblings are unaffected.
    alpha *= g->alpha;
    blocks = blocks && g->blocksRaycasts;
  }
  const RectTransform* rt = FindExact<RectTransform>(go);
  // An object's own graphics go in before its children's, so children are drawn over their parent
  // and hit first.
  for (const auto& comp : go->Components()) {
    auto* gr = dynamic_cast<Graphic*>(comp.get());
    if (!gr || !gr->enabled() || gr->IsDestroying()) continue;
    const Rect local = rt ? rt->rect() : UiLayout::LocalRect(go);
    const Rect rect = plane ? InPlane(*plane * go->transform()->LocalToWorld(), local) : UiLayout::ToScreen(go, local, root);
    batches[batch].items.push_back({gr, sort_canvas, rect, alpha * gr->color.a, blocks && gr->raycastTarget});
  }
  for (Transform* child : go->transform()->Children())
    Collect(child->gameObject(), root, sort_canvas, batch, alpha, blocks, batches, plane);
}

// The items of every batch, lowest sort order first (equal orders in the order they were made).
std::vector<UiDrawItem> Flatten(std::vector<Batch>& batches) {
  // The sort must be stable to keep creation order on ties: orders 0, 2, 1, 1 become 0, 1, 1, 2
  // with the two 1s as they were.
  std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.order < b.order; });
  std::vector<UiDrawItem> out;
  for (auto& b : batches) out.insert(out.end(), b.items.begin(), b.items.end());
  return out;
}

// Starts at the object itself and climbs to the scene root, looking only at the enabled flag;
// inactive objects are left to the caller.
bool UnderDisabledCanvas(const GameObject* go) {
  for (const Transform* t = go->transform(); t; t = t->Parent())
    if (const auto* c = FindExact<Canvas>(t->gameObject()); c && !c->enabled()) return true;
  return false;
}

// Parent before children, and inactive objects too, unlike Collect.
template <class Fn>
void Visit(GameObject* go, const Fn& fn) {
  fn(go);
  for (Transform* child : go->transform()->Children()) Visit(child->gameObject(), fn);
}

}  // namespace

UiModule::UiModule(Engine&) { InstallAutomation(); }
UiModule::~UiModule() = default;

UiModule* UiModule::Get() { return CurrentModule<UiModule>(); }

void UiModule::LayoutAll() {
  for (Canvas* c : canvases)
    if (c->isRootCanvas()) UiLayout::LayoutTree(c->gameObject(), UiLayout::ParentRect(c->transform()));
}

// Built afresh on each call from the current rects; it does no layout itself.
std::vector<UiDrawItem> UiModule::DrawList() {
  std::vector<Batch> batches;
  for (Canvas* c : canvases) {
    if (!c->IsRootScreenCanvas() || !c->isActiveAndEnabled()) continue;
    batches.push_back({c->sortingOrder, batches.size(), {}});
    Collect(c->gameObject(), c, c, batches.size() - 1, 1.f, true, batches);
  }
  return Flatten(batches);
}

std::vector<UiDrawItem> UiModule::WorldDrawList(const Canvas& canvas) {
  std::vector<Batch> batches;
  if (canvas.renderMode != RenderMode::WorldSpace || !canvas.isRootCanvas() || !canvas.isActiveAndEnabled())
    return {};
  // Undoes the canvas's own transform, so the rects don't change when the canvas moves or turns in
  // the world.
  const Mat4 plane = canvas.transform()->WorldToLocal();
  auto* c = const_cast<Canvas*>(&canvas);
  batches.push_back({canvas.sortingOrder, 0, {}});
  Collect(c->gameObject(), c, c, 0, 1.f, true, batches, &plane);
  return Flatten(batches);
}

// Alpha is not tested, so a fully transparent raycast target still takes the tap.
Graphic* UiModule::Raycast(Vec2 p) {
  const auto list = DrawList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->raycast && it->rect.Contains(p)) return it->graphic;
  return nullptr;
}

Button* UiModule::ButtonAt(Vec2 p) {
  Graphic* g = Raycast(p);
  if (!g) return nullptr;
  for (Transform* t = g->transform(); t; t = t->Parent())
    for (const auto& comp : t->gameObject()->Components())
      if (auto* b = dynamic_cast<Button*>(comp.get()); b && b->isActiveAndEnabled()) return b;
  return nullptr;
}

namespace {
// Depth first, parent before children. A matching object whose button can't be used doesn't end
// the search: its children and later siblings are still tried.
Button* FindMatching(GameObject* go, const ui::PathMatcher& m, const ui::PathMatcher::State& above) {
  if (!go->activeInHierarchy()) return nullptr;  // nor is anything under it
  const ui::PathMatcher::State s = m.Next(above, go->name());
  if (!ui::PathMatcher::Alive(s)) return nullptr;
  if (m.Matches(s))
    if (auto* b = FindExact<Button>(go); b && b->IsInteractable() && !UnderDisabledCanvas(go)) return b;
  for (Transform* child : go->transform()->Children())
    if (Button* b = FindMatching(child->gameObject(), m, s)) return b;
  return nullptr;
}
}  // namespace

Button* UiModule::FindButton(const std::string& pattern) {
  const ui::PathMatcher m(pattern);
  for (Canvas* c : canvases) {
    if (!c->IsRootScreenCanvas()) continue;
    // Paths start at the scene root: the names above the canvas lead up to it.
    std::vector<const GameObject*> above;
    // Gathered from the parent upwards, hence fed to the matcher in reverse, root first.
    for (const Transform* t = c->transform()->Parent(); t; t = t->Parent()) above.push_back(t->gameObject());
    ui::PathMatcher::State s = m.Start();
    for (auto it = above.rbegin(); it != above.rend(); ++it) s = m.Next(s, (*it)->name());
    if (Button* b = FindMatching(c->gameObject(), m, s)) return b;
  }
  return nullptr;
}

nlohmann::json UiModule::Dump() {
  using nlohmann::json;
  json out = json::array();
  for (Canvas* root : canvases) {
    if (!root->isRootCanvas()) continue;
    Visit(root->gameObject(), [&](GameObject* go) {
      auto* button = FindExact<Button>(go);
      auto* image = FindExact<Image>(go);
      auto* text = FindExact<Text>(go);
      auto* canvas = FindExact<Canvas>(go);
      if (!button && !image && !text && !canvas) return;
      json e;
      e["path"] = go->Path();
      // One entry per object, the first kind found winning: a button with an image on it is a
      // "Button" and reports the button's enabled flag, but still carries the image's fill and
      // sprite.
      e["kind"] = button ? "Button" : image ? "Image" : text ? "Text" : "Canvas";
      e["active"] = go->activeInHierarchy();
      const Component* main = button ? static_cast<Component*>(button)
                              : image ? static_cast<Component*>(image)
                              : text  ? static_cast<Component*>(text)
                                      : static_cast<Component*>(canvas);
      e["enabled"] = main->enabled();
      e["interactable"] = button ? button->IsInteractable() : false;
      const Text* label = text ? text : button ? go->GetComponentInChildren<Text>(true) : nullptr;
      e["text"] = label ? json(label->text) : json(nullptr);
      e["fill"] = image ? json(image->fillAmount()) : json(nullptr);
      e["sprite"] = image && image->sprite ? json(image->sprite->path()) : json(nullptr);
      const Rect r = UiLayout::ToScreen(go, UiLayout::LocalRect(go));
      e["rect"] = {r.x, r.y, r.w, r.h};
      out.push_back(std::move(e));
    });
  }
  return out;
}

void UiModule::BeginFrame() {
  LayoutAll();
  HandlePointer();
}

void UiModule::HandlePointer() {
  const Input& in = World::Current().input();
  const Vec2 p = in.PointerPosition();
  if (in.GetPointerDown()) pressed_.Reset(ButtonAt(p));
  if (in.GetPointerUp()) {
    // The press is copied and cleared before the click is raised, so subscribers run with no press
    // pending. Whether the button is interactable counts at the release, not at the press.
    const Ref<Button> was = pressed_;
    pressed_.Reset();
    if (was && ButtonAt(p) == was.Get() && was->IsInteractable()) was->RaiseClick();
  }
}

void UiModule::ApplicationPause(bool paused) {
  // A press held when the window was minimised does not click after it comes back.
  if (paused) pressed_.Reset();
}

void UiModule::Draw() {
  // Walks a snapshot because OnGUI may create or remove GUI components.
  for (auto& g : guis.Snapshot())
    if (g && g->isActiveAndEnabled()) g->OnGUI();
}

void UiModule::EndFrame() {
  last_labels_ = std::move(labels_);
  labels_.clear();
  label_cursor_ = 0;
}

// Overwrites the label's rect, stacking labels by line height; the width is an estimate from the
// text's length, not a measurement. With a height of 600, ten characters at size 20 get a 120 by
// 25 rect at y 571, and the next label of that size y 546.
void UiModule::AddLabel(GuiLabel label) {
  constexpr float kMargin = 4.f;
  const float line = static_cast<float>(label.style.fontSize) * 1.25f;
  const float width = static_cast<float>(label.style.fontSize) * 0.6f * static_cast<float>(label.text.size());
  label.rect = {kMargin, static_cast<float>(Screen::height()) - kMargin - label_cursor_ - line, width, line};
  label_cursor_ += line;
  labels_.push_back(std::move(label));
}

// ---- helpers ------------------------------------------------------------------------------------

namespace ui {

namespace {
// Keeps empty parts, so the result has at least one element: "a//b" gives "a", "", "b". On the
// last part the count passed to substr runs past the end, and substr clamps it.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t slash = s.find('/', start);
    out.push_back(s.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

// On a mismatch, goes back only to the latest '*' and lets it swallow one more character. "a*c" on
// "abcc": the star takes "b", then 'c' matches too early with text left over, so the star takes
// "bc" and the last 'c' matches.
bool Glob(const std::string& pat, const std::string& s) {
  size_t p = 0, i = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (p < pat.size() && pat[p] == s[i]) {
      ++p;
      ++i;
    } else if (star != std::string::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

PathMatcher::PathMatcher(const std::string& pattern) : segments_(Split(pattern)) {}

void PathMatcher::Close(State& s) const {
  // "**" may match no object: reaching it reaches the position after it.
  for (size_t i = 0; i < segments_.size(); ++i)
    if (s[i] && segments_[i] == "**") s[i + 1] = 1;
}

PathMatcher::State PathMatcher::Start() const {
  State s(segments_.size() + 1, 0);
  s[0] = 1;
  Close(s);
  return s;
}

PathMatcher::State PathMatcher::Next(const State& s, const std::string& name) const {
  State cur = s;
  for (const std::string& part : Split(name)) {
    State next(cur.size(), 0);
    for (size_t i = 0; i < segments_.size(); ++i) {
      if (!cur[i]) continue;
      if (segments_[i] == "**")
        next[i] = 1;
      else if (Glob(segments_[i], part))
        next[i + 1] = 1;
    }
    Close(next);
    cur = std::move(next);
  }
  return cur;
}

bool PathMatcher::Alive(const State& s) { return std::find(s.begin(), s.end(), 1) != s.end(); }

bool MatchPath(const std::string& pattern, const std::string& path) {
  const PathMatcher m(pattern);
  return m.Matches(m.Next(m.Start(), path));
}

// The step between press and release puts them in separate frames, each seen by its own
// BeginFrame.
void Tap(Engine& engine, Vec2 screen) {
  engine.scripted().PointerDown(screen);
  engine.Step();
  engine.scripted().PointerUp(screen);
  engine.Step();
}

// The tap goes through the normal hit test, so a widget covering the button's centre takes it.
// True means the tap was sent, not that the button clicked.
bool Click(Engine& engine, const std::string& pattern) {
  UiModule* ui = engine.Module<UiModule>();
  if (!ui) return false;
  ui->LayoutAll();
  Button* b = ui->FindButton(pattern);
  if (!b) return false;
  Tap(engine, b->ScreenRect().center());
  return true;
}

}  // namespace ui

}  // namespace platform
