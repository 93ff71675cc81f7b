/*
 * Turns anchors, pivots and size deltas into sizes and local positions, and maps the results to
 * window pixels. Setters that can change a size or an anchor point store their value and run
 * LayoutTree over the subtree, starting from what ParentRect finds above it. LayoutTree works top
 * down: it fixes an object's own rect first, then hands it to the children through NodeRect. Once
 * an object is placed, its Transform holds the position and the anchored offset is read back from
 * it.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/camera.h"
#include "platform/render/registry.h"
#include "platform/render/screen.h"
#include "platform/ui/canvas.h"

namespace platform {

CONVOY_COMPONENT(RectTransform);

// Only the authored values are registered; the laid-out size and anchor point are worked out again
// by LayoutTree.
void RectTransform::Fields(FieldTable& t) {
  t.Add("anchorMin", &RectTransform::anchor_min_)
      .Add("anchorMax", &RectTransform::anchor_max_)
      .Add("anchoredPosition", &RectTransform::anchored_)
      .Add("sizeDelta", &RectTransform::size_delta_)
      .Add("pivot", &RectTransform::pivot_);
}

// Once placed, the offset is derived from the Transform, so moving the Transform directly shows up
// here; before that the stored value stands.
Vec2 RectTransform::anchoredPosition() const {
  if (!placed_) return anchored_;
  return Vec2(transform()->LocalPosition()) - anchor_ref_;
}

void RectTransform::SetAnchorMin(Vec2 v) {
  anchor_min_ = v;
  Refresh();
}
void RectTransform::SetAnchorMax(Vec2 v) {
  anchor_max_ = v;
  Refresh();
}
void RectTransform::SetAnchors(Vec2 min, Vec2 max) {
  anchor_min_ = min;
  anchor_max_ = max;
  Refresh();
}
void RectTransform::SetPivot(Vec2 v) {
  pivot_ = v;
  Refresh();
}
void RectTransform::SetSizeDelta(Vec2 v) {
  size_delta_ = v;
  Refresh();
}

// Needs no layout pass, since an offset changes no size. Before the first placement the value just
// waits in anchored_ for LayoutTree; afterwards x and y are written and z is kept.
void RectTransform::SetAnchoredPosition(Vec2 v) {
  anchored_ = v;
  if (!placed_) return;
  Transform* t = transform();
  const Vec3 lp = t->LocalPosition();
  t->SetLocalPosition({anchor_ref_.x + v.x, anchor_ref_.y + v.y, lp.z});
}

// Solves the size formula for sizeDelta: with a parent 1000 wide, anchors at 0 and 1 and a wanted
// width of 300, sizeDelta becomes -700.
void RectTransform::SetSize(Vec2 size) {
  const UiNodeRect parent = UiLayout::ParentRect(transform());
  const Vec2 stretch = parent.ui ? (anchor_max_ - anchor_min_) * parent.size : Vec2(0.f);
  size_delta_ = size - stretch;
  Refresh();
}

void RectTransform::Refresh() {
  // Without an object there is nothing to lay out, so the setters that end here have only stored
  // their value.
  if (!gameObject()) return;
  UiLayout::LayoutTree(gameObject(), UiLayout::ParentRect(transform()));
}

void RectTransform::OnAttach() { Refresh(); }

Rect RectTransform::ScreenRect() const { return UiLayout::ToScreen(gameObject(), rect()); }

// ---- layout -------------------------------------------------------------------------------------

namespace {

Vec2 RootCanvasSize(const Canvas& c) { return Screen::size() / c.scaleFactor(); }

}  // namespace

void UiLayout::DriveRootCanvas(Canvas& c, Transform* t) {
  // The pose is saved only on the first drive; saving it on later passes would overwrite it with
  // the driven one.
  if (!c.driven_) {
    c.driven_ = true;
    c.saved_pos_ = t->LocalPosition();
    c.saved_rot_ = t->LocalRotation();
    c.saved_scale_ = t->LocalScale();
  }
  const float s = c.scaleFactor();
  const Vec3 centre(Screen::width() * 0.5f, Screen::height() * 0.5f, 0.f);
  if (t->Position() != centre) t->SetPosition(centre);
  if (t->LocalScale() != Vec3(s)) t->SetLocalScale(Vec3(s));
  if (t->LocalRotation() != Quat(1, 0, 0, 0)) t->SetLocalRotation(Quat(1, 0, 0, 0));
}

void UiLayout::ReleaseCanvas(Canvas& c, Transform* t) {
  if (!c.driven_) return;
  // Cleared even when the pose is not restored, so a later drive saves the pose of that moment.
  c.driven_ = false;
  // A root canvas made a world canvas goes back where it was; a nested one stays where reparenting put it.
  if (c.renderMode != RenderMode::WorldSpace || !c.isRootCanvas()) return;
  t->SetLocalPosition(c.saved_pos_);
  t->SetLocalRotation(c.saved_rot_);
  t->SetLocalScale(c.saved_scale_);
}

UiNodeRect UiLayout::NodeRect(const GameObject* go, const UiNodeRect& parent) {
  return NodeRect(FindExact<Canvas>(go), FindExact<RectTransform>(go), parent);
}

UiNodeRect UiLayout::NodeRect(const Canvas* c, const RectTransform* rt, const UiNodeRect& parent) {
  if (c && c->IsRootScreenCanvas()) return {true, RootCanvasSize(*c), Vec2(0.5f)};
  if (rt) return {true, rt->size_, rt->pivot_};
  // A plain object (or a nested canvas without a rect) inside UI covers its parent's rect.
  if (parent.ui) return parent;
  // A canvas outside UI with no rect still counts as a UI node of zero size, so its children are
  // placed around its origin.
  if (c) return {true, Vec2(0.f), Vec2(0.5f)};
  return {};
}

Rect UiLayout::LocalRect(const GameObject* go) {
  if (const auto* rt = FindExact<RectTransform>(go)) return rt->rect();
  const UiNodeRect n = NodeRect(go, ParentRect(go->transform()));
  if (!n.ui) return {};
  return {-n.pivot.x * n.size.x, -n.pivot.y * n.size.y, n.size.x, n.size.y};
}

// Recurses to the root and back, using the sizes from the last layout of each ancestor.
UiNodeRect UiLayout::ParentRect(const Transform* t) {
  const Transform* p = t ? t->Parent() : nullptr;
  if (!p) return {};
  return NodeRect(p->gameObject(), ParentRect(p));
}

UiNodeRect UiLayout::LayoutTree(GameObject* go, const UiNodeRect& parent) {
  Transform* t = go->transform();
  Canvas* c = FindExact<Canvas>(go);
  RectTransform* rt = FindExact<RectTransform>(go);
  const bool root_screen = c && c->IsRootScreenCanvas();
  if (root_screen)
    DriveRootCanvas(*c, t);
  else if (c)
    ReleaseCanvas(*c, t);
  if (rt) {
    if (root_screen) {
      rt->size_ = RootCanvasSize(*c);
      rt->pivot_ = Vec2(0.5f);
      rt->placed_ = false;
      rt->laid_parent_.Reset();
    } else if (!parent.ui) {
      // Must run before placed_ is cleared, while the offset can still be read from the Transform;
      // a later UI parent then starts from it.
      if (rt->placed_) rt->anchored_ = rt->anchoredPosition();
      rt->placed_ = false;
      rt->size_ = rt->size_delta_;
    } else {
      // With a centred parent 1000 wide, pmin.x is -500; anchors 0.25 and 0.75 give -250 and 250,
      // and a sizeDelta of -20 makes the width 480.
      const Vec2 pmin = -parent.pivot * parent.size;
      const Vec2 amin = pmin + rt->anchor_min_ * parent.size;
      const Vec2 amax = pmin + rt->anchor_max_ * parent.size;
      rt->size_ = (amax - amin) + rt->size_delta_;
      const Vec2 ref = amin + (amax - amin) * rt->pivot_;
      Transform* parent_t = t->Parent();
      Vec3 lp = t->LocalPosition();
      if (!rt->placed_) {
        lp.x = ref.x + rt->anchored_.x;
        lp.y = ref.y + rt->anchored_.y;
      } else if (rt->laid_parent_.Get() == parent_t) {
        // The anchors moved (the parent resized, or our anchors or pivot changed): keep the offset.
        lp.x += ref.x - rt->anchor_ref_.x;
        lp.y += ref.y - rt->anchor_ref_.y;
      }  // else: a new parent; the object stays where the reparenting put it.
      if (lp != t->LocalPosition()) t->SetLocalPosition(lp);
      rt->anchor_ref_ = ref;
      rt->placed_ = true;
      rt->laid_parent_ = parent_t;
    }
  }
  const UiNodeRect mine = NodeRect(c, rt, parent);
  for (Transform* child : t->Children()) LayoutTree(child->gameObject(), mine);
  return mine;
}

Rect UiLayout::ToScreen(const GameObject* go, const Rect& local) {
  const Canvas* root = nullptr;
  // No early exit: each canvas found replaces the one below it, leaving the topmost.
  for (const Transform* t = go->transform(); t; t = t->Parent())
    if (const auto* c = FindExact<Canvas>(t->gameObject())) root = c;
  return ToScreen(go, local, root);
}

Rect UiLayout::ToScreen(const GameObject* go, const Rect& local, const Canvas* root) {
  Mat4 m = go->transform()->LocalToWorld();
  const bool world = root && root->renderMode == RenderMode::WorldSpace;
  Vec3 origin(0.f);
  Vec2 per_unit(1.f);
  if (world) {
    // Where it is drawn: flat on the screen at the depth of the canvas's origin, at the canvas's scale.
    const Camera* cam = root->worldCamera() ? root->worldCamera() : Camera::main();
    if (!cam) return {};
    origin = cam->WorldToScreenPoint(root->transform()->Position());
    per_unit = root->PixelsPerUnit(*cam, origin.z);
    // Expresses the corners in the root canvas's own space, which drops its rotation and scale;
    // per_unit then converts them to pixels.
    m = root->transform()->WorldToLocal() * m;
  }
  Vec2 lo(INFINITY), hi(-INFINITY);
  const Vec2 corners[4] = {local.min(), {local.x + local.w, local.y}, local.max(), {local.x, local.y + local.h}};
  for (const Vec2& k : corners) {
    const Vec2 p = Vec2(origin) + Vec2(m * Vec4(k.x, k.y, 0.f, 1.f)) * per_unit;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace platform
