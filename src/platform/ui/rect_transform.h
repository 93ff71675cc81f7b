// Layout of UI objects: anchors in the parent's rect, a position relative to them, a size and a pivot.
//
// A RectTransform sits beside the object's Transform and writes its local position: under a parent
// that is a UI node (a RectTransform, a screen canvas, or a plain object inside a canvas, which covers
// its parent's rect), the pivot is placed at
//   lerp(anchorMinPos, anchorMaxPos, pivot) + anchoredPosition
// where the anchor positions are the anchors taken in the parent's rect, and the size is
// (anchorMax - anchorMin) * parentSize + sizeDelta. Elsewhere (the root of a world-space canvas) the
// object's position is left alone and the size is sizeDelta.
//
// Units are the canvas's: reference pixels (1080x1920 portrait) under a screen canvas, whose root
// scales them to the window. A screen-space object's world position is its window pixel position, so
// moving the Transform moves the widget, and anchoredPosition follows it. A template sets the place
// with "anchoredPosition"; its "transform.position" x and y are replaced by it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace platform {

class Canvas;
class GameObject;

// A screen or local rectangle: bottom-left corner and size.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + w, y + h}; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  Vec2 size() const { return {w, h}; }
  // Half-open on the top and right edges, so two touching rects never both hold a point.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  bool operator==(const Rect&) const = default;
};

class RectTransform final : public Component {
 public:
  static void Fields(FieldTable& t);

  Vec2 anchorMin() const { return anchor_min_; }
  Vec2 anchorMax() const { return anchor_max_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return size_delta_; }
  Vec2 anchoredPosition() const;
  // The laid-out size, in the canvas's units.
  Vec2 size() const { return size_; }
  // The rect in local units around the pivot: (-pivot * size, size).
  Rect rect() const { return {-pivot_.x * size_.x, -pivot_.y * size_.y, size_.x, size_.y}; }
  // The rect in window pixels: the bounding box of its corners (projected by the canvas's camera, or
  // the main camera, for a world-space canvas).
  Rect ScreenRect() const;

  // Each setter lays out this object and everything below it at once.
  void SetAnchorMin(Vec2 v);
  void SetAnchorMax(Vec2 v);
  void SetAnchors(Vec2 min, Vec2 max);
  void SetPivot(Vec2 v);
  void SetSizeDelta(Vec2 v);
  void SetAnchoredPosition(Vec2 v);
  // Sets sizeDelta so that the laid-out size becomes `size` with the current anchors.
  void SetSize(Vec2 size);

  // Lays out this object and its subtree now (the UI module also does it every frame).
  void Refresh();

  void OnAttach() override;

 private:
  friend struct UiLayout;
  Vec2 anchor_min_{0.5f};
  Vec2 anchor_max_{0.5f};
  Vec2 anchored_{0.f};
  Vec2 size_delta_{100.f};
  Vec2 pivot_{0.5f};
  // Laid-out state.
  Vec2 size_{100.f};
  Vec2 anchor_ref_{0.f};
  Ref<Transform> laid_parent_;
  bool placed_ = false;
};

// What a UI object offers its children to lay out in (internal to the UI pieces).
struct UiNodeRect {
  bool ui = false;  // children of a non-UI object are not placed
  Vec2 size{0.f};
  Vec2 pivot{0.5f};
};

struct UiLayout {
  // Lays out `go` and its subtree, given what its parent offers.
  static UiNodeRect LayoutTree(GameObject* go, const UiNodeRect& parent);
  // The rect an object covers, in its local units around its origin: its RectTransform's rect, or for
  // an object without one what it covers as a UI node (the window for a root screen canvas, the
  // parent's rect for a plain object inside UI); empty outside UI.
  static Rect LocalRect(const GameObject* go);
  // What the parent of `t` offers, computed upward without laying anything out.
  static UiNodeRect ParentRect(const Transform* t);
  static UiNodeRect NodeRect(const GameObject* go, const UiNodeRect& parent);
  static UiNodeRect NodeRect(const Canvas* c, const RectTransform* rt, const UiNodeRect& parent);
  // World-space corners of a local rect, to screen pixels (screen canvas: the identity).
  static Rect ToScreen(const GameObject* go, const Rect& local);
  // The same, knowing the root canvas of the object already.
  static Rect ToScreen(const GameObject* go, const Rect& local, const Canvas* root);
  // A root screen canvas sits at the window's centre with the window's scale.
  static void DriveRootCanvas(Canvas& c, Transform* t);
  static void ReleaseCanvas(Canvas& c, Transform* t);
};

}  // namespace platform
