/*
 * Gives a canvas its pixel scale, its sort order and its place in the UI module's list. Attaching
 * joins that list and lays out the canvas's tree. Scale and order both depend on whether another
 * Canvas sits above it, which is found by walking the parents on each call, so reparenting needs
 * no notification.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_module.h"

namespace platform {

CONVOY_COMPONENT(Canvas);
CONVOY_COMPONENT(CanvasGroup);

void Canvas::Fields(FieldTable& t) {
  t.Add("renderMode", &Canvas::renderMode)
      .Add("sortingOrder", &Canvas::sortingOrder)
      .Add("overrideSorting", &Canvas::overrideSorting)
      .Add("referenceResolution", &Canvas::referenceResolution)
      .Add("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Add("maxPixelsPerUnit", &Canvas::maxPixelsPerUnit);
}

void CanvasGroup::Fields(FieldTable& t) {
  t.Add("alpha", &CanvasGroup::alpha)
      .Add("interactable", &CanvasGroup::interactable)
      .Add("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

void Canvas::OnAttach() {
  if (UiModule* m = UiModule::Get()) link_.Join(&m->canvases, this);
  UiLayout::LayoutTree(gameObject(), UiLayout::ParentRect(transform()));
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform()->Parent(); t; t = t->Parent())
    if (FindExact<Canvas>(t->gameObject())) return false;
  return true;
}

float Canvas::scaleFactor() const {
  if (!IsRootScreenCanvas()) return 1.f;
  const float rw = referenceResolution.x > 0 ? referenceResolution.x : 1080.f;
  const float rh = referenceResolution.y > 0 ? referenceResolution.y : 1920.f;
  const float m = math::Clamp01(matchWidthOrHeight);
  const float lw = std::log(static_cast<float>(Screen::width()) / rw);
  const float lh = std::log(static_cast<float>(Screen::height()) / rh);
  // Blending logarithms makes the mix geometric. A 2160x1920 screen against 1080x1920 has ratios 2
  // and 1, so a match of 0 gives 2, 1 gives 1 and 0.5 gives about 1.41.
  return std::exp(lw + (lh - lw) * m);
}

int Canvas::SortOrder() const {
  if (overrideSorting || isRootCanvas()) return sortingOrder;
  // A nested canvas without an override takes the order of its nearest canvas ancestor, which may
  // in turn defer to its own.
  for (const Transform* t = transform()->Parent(); t; t = t->Parent())
    if (const auto* c = FindExact<Canvas>(t->gameObject())) return c->SortOrder();
  return sortingOrder;
}

Vec2 Canvas::PixelsPerUnit(const Camera& camera, float depth) const {
  // Screen height divided by the height in metres visible at that depth: 1000 pixels, 90 degrees
  // and depth 5 give 100 per metre. The depth floor avoids dividing by zero.
  const float per_metre = static_cast<float>(Screen::height()) /
                          (2.f * std::max(depth, 1e-4f) * std::tan(camera.fieldOfView * 0.5f * math::kDeg2Rad));
  const Vec3 s = transform()->LossyScale();
  const Vec2 k(std::abs(s.x) * per_metre, std::abs(s.y) * per_metre);
  const float most = std::max(k.x, k.y);
  // Both axes shrink by one factor, keeping their ratio: (4, 2) with a cap of 2 becomes (2, 1). A
  // cap of 0 or less means no limit.
  return maxPixelsPerUnit > 0.f && most > maxPixelsPerUnit ? k * (maxPixelsPerUnit / most) : k;
}

void Canvas::SetWorldCamera(Camera* c) { world_camera_.Reset(c); }

}  // namespace platform
