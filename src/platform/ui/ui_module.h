// The UI piece of the engine: lays out every canvas, turns the primary pointer into button clicks,
// answers hit tests, runs the immediate-mode labels, and serves the headless script's `click`,
// `tap` and `dump-ui` (through platform::Automation).
//
// Each frame, right after input: layout, then the pointer. A press remembers the button it landed on;
// a release over that same button clicks it, so click subscribers run before the frame's Updates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/world.h"
#include "platform/ui/gui.h"
#include "platform/ui/widgets.h"

namespace platform {

class Canvas;
class Engine;

// One widget in draw order (back to front), with its screen rect and its alpha after the groups.
struct UiDrawItem {
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;  // the canvas it sorts with
  Rect rect;
  float alpha = 1.f;
  bool raycast = false;  // raycastTarget and no group lets taps through
};

class UiModule final : public WorldModule {
 public:
  explicit UiModule(Engine& engine);
  ~UiModule() override;

  // The running engine's UI, or nullptr.
  static UiModule* Get();

  // Lays out every canvas now.
  void LayoutAll();
  // Screen-space widgets that are drawn, back to front.
  std::vector<UiDrawItem> DrawList();
  // The widgets of an enabled root world-space canvas, back to front, with their rects in the
  // canvas's own plane (its local units around its origin), for drawing it facing the camera.
  std::vector<UiDrawItem> WorldDrawList(const Canvas& canvas);
  // The topmost raycast-target widget under a screen point, or nullptr.
  Graphic* Raycast(Vec2 screen);
  bool IsPointerOverUi(Vec2 screen) { return Raycast(screen) != nullptr; }
  // The button a tap at `screen` goes to (interactable or not), or nullptr.
  Button* ButtonAt(Vec2 screen);
  // The first active, interactable button of a screen canvas whose object path matches `pattern`
  // ('*' one object, '**' any depth), in hierarchy order.
  Button* FindButton(const std::string& pattern);
  // Every widget of every canvas, active or not, in hierarchy order: path, kind, active, enabled,
  // interactable, text, fill, sprite, rect [x, y, w, h] in window pixels.
  nlohmann::json Dump();

  // Immediate-mode labels of the current frame (drawn, then cleared, at the end of it) and of the
  // last frame that finished.
  const std::vector<GuiLabel>& FrameLabels() const { return labels_; }
  const std::vector<GuiLabel>& LastFrameLabels() const { return last_labels_; }

  void BeginFrame() override;
  void Draw() override;
  void EndFrame() override;
  void ApplicationPause(bool paused) override;

  void AddLabel(GuiLabel label);
  // Every canvas and GUI component of the world (they join themselves), in the order they were made.
  Registry<Canvas> canvases;
  Registry<GuiBehaviour> guis;

 private:
  void HandlePointer();
  std::vector<GuiLabel> labels_, last_labels_;
  float label_cursor_ = 0;
  Ref<Button> pressed_;
};

namespace ui {
// Matches an object path against a pattern: segments separated by '/', '*' within a segment matches
// any characters, a segment "**" matches any number of objects.
bool MatchPath(const std::string& pattern, const std::string& path);

// A pattern fed an object path a name at a time, root first. Its state is the set of pattern
// positions the names so far can reach, so each name costs one step per pattern segment whatever
// the number of "**": no backtracking over the ways they can split a path. A search down the
// tree carries each object's state to its children and skips a subtree once no position is left.
class PathMatcher {
 public:
  using State = std::vector<char>;  // one flag per pattern position, the last one "all matched"
  explicit PathMatcher(const std::string& pattern);
  State Start() const;
  // The state after the object `name` (a name holding '/' counts as the objects it spells).
  State Next(const State& s, const std::string& name) const;
  bool Matches(const State& s) const { return s.back() != 0; }
  static bool Alive(const State& s);

 private:
  void Close(State& s) const;
  std::vector<std::string> segments_;
};
// Presses the primary pointer at `screen`, steps a frame, releases it there and steps again: a tap.
void Tap(Engine& engine, Vec2 screen);
// Taps the centre of the first active, interactable button matching `pattern`; false if there is none.
bool Click(Engine& engine, const std::string& pattern);
}  // namespace ui

}  // namespace platform
