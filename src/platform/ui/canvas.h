// Canvases: the roots that UI widgets draw in, and canvas groups that fade and lock a whole subtree.
//
// A screen canvas (ScreenSpaceOverlay) at the root of a UI tree covers the window: it sits at the
// window's centre, its rect is the window in reference pixels (authored for 1080x1920 portrait) and
// its scale maps those to window pixels (0.5 at the default 540x960). A canvas inside another canvas
// is nested: it lays out like any UI object and, with overrideSorting, draws and takes taps by its own
// sortingOrder instead of its parent's. Higher sorting orders draw on top and are hit first; equal
// orders go by hierarchy order, the later made canvas on top.
//
// A world-space canvas (WorldSpace) lives in the scene (a bar above a unit): its own transform places
// it, its RectTransform's sizeDelta sizes it, and `worldCamera` is the camera it faces and is projected
// with (the main camera when unset). It keeps its widgets' state headless; it takes no taps. It is
// drawn flat on the screen at its origin's depth, and never larger than `maxPixelsPerUnit` window
// pixels per unit of its plane when that is set: a bar seen up close, through a scope, stays a bar.
// A disabled canvas draws nothing and takes no taps, and neither do the canvases inside it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/render/registry.h"

namespace platform {

class Camera;
class UiModule;

enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

class Canvas final : public Component {
 public:
  static void Fields(FieldTable& t);

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  bool overrideSorting = false;
  Vec2 referenceResolution{1080.f, 1920.f};
  // 0 scales by the width ratio, 1 by the height ratio, in between a geometric blend.
  float matchWidthOrHeight = 0.5f;
  // World space: the most window pixels one unit of its plane covers (0: no limit).
  float maxPixelsPerUnit = 0.f;

  // No canvas above it.
  bool isRootCanvas() const;
  bool IsRootScreenCanvas() const { return renderMode == RenderMode::ScreenSpaceOverlay && isRootCanvas(); }
  // Reference pixels to window pixels for a root screen canvas; 1 otherwise.
  float scaleFactor() const;
  // The sort order it draws with: its own for a root or an override-sorting canvas, else its parent's.
  int SortOrder() const;
  // World space: window pixels per unit of its plane (across, up) when drawn flat at `depth` metres in
  // front of `camera`.
  Vec2 PixelsPerUnit(const Camera& camera, float depth) const;

  Camera* worldCamera() const { return world_camera_.Get(); }
  void SetWorldCamera(Camera* c);

  void OnAttach() override;

 private:
  friend struct UiLayout;
  Ref<Camera> world_camera_;
  RegistryLink<Canvas> link_;
  // The pose it had before the screen layout drove it, given back if it turns into a world canvas.
  bool driven_ = false;
  Vec3 saved_pos_{0.f}, saved_scale_{1.f};
  Quat saved_rot_{1, 0, 0, 0};
};

// Multiplies the alpha of everything below it, and can make its buttons non-interactable or let taps
// pass through its widgets.
class CanvasGroup final : public Component {
 public:
  static void Fields(FieldTable& t);
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::RenderMode, "ScreenSpaceOverlay", "WorldSpace");
