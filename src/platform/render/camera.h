// Cameras. A `Camera` renders the view: its transform is the eye (+Z forward, +Y up), its field of
// view is vertical, and it maps world points to window pixels (origin bottom-left) and back.
// `Camera::main()` is the first enabled camera marked "main" (the default), in the order they were made.
//
// Virtual cameras choose what the main camera shows: every enabled one places its own transform each
// frame (following a target with an offset, looking at a target), and the one with the highest
// priority (among equals, the one enabled last) is live: the main camera takes its pose and field of
// view, cutting to it or blending over the camera's `blendTime`. With no virtual camera enabled the
// main camera keeps its own transform.
//
// Impulse sources shake the main camera: each impulse adds a decaying wobble (in the camera's own
// axes) on top of its pose, in scaled time; all running impulses add up.
//
// All of it runs after the animation phase, once a frame; headless the same state is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/render/registry.h"

namespace platform {

class Engine;
class Transform;
class CameraModule;

// An axis-aligned box.
struct Bounds {
  Vec3 center{0.f};
  Vec3 extents{0.f};  // half the size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.f; }
  static Bounds FromMinMax(const Vec3& lo, const Vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  bool Contains(const Vec3& p) const {
    const Vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
  }
  // The box around this box after `m` (its eight corners transformed).
  Bounds Transformed(const Mat4& m) const;
};

class Camera final : public Component {
 public:
  static void Fields(FieldTable& t);

  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  bool isMain = true;
  Color backgroundColor{0.45f, 0.62f, 0.8f, 1.f};
  // Seconds the view takes to move to a newly live virtual camera (0: cut).
  float blendTime = 0.f;

  static Camera* main();
  // Every enabled camera on an active object.
  static std::vector<Camera*> allCameras();

  float aspect() const;
  // (x, y) in window pixels and z, the distance in front of the camera along its forward axis.
  Vec3 WorldToScreenPoint(const Vec3& world) const;
  // The world point at screen (x, y) and distance z in front of the camera.
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  // From the near plane through the screen point.
  Ray ScreenPointToRay(Vec2 screen) const;
  // Whether any part of the box lies inside the view frustum (computed, nothing drawn).
  bool IsVisible(const Bounds& worldBounds) const;
  bool IsVisible(const Vec3& worldPoint) const;

  // For a renderer: world to view (OpenGL convention, looking down -Z) and view to clip space.
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;

  void OnAttach() override;

 private:
  RegistryLink<Camera> link_;
};

// How a virtual camera's follow offset is turned with its target.
enum class FollowSpace { World, Target, TargetYaw };

class VirtualCamera final : public Component {
 public:
  static void Fields(FieldTable& t);

  int priority = 10;
  Ref<Transform> follow;  // the transform followed (empty: the camera stays where it is)
  Ref<Transform> lookAt;  // the transform aimed at (empty: the camera keeps its rotation)
  Vec3 followOffset{0.f, 5.f, -10.f};
  Vec3 lookAtOffset{0.f};
  // World axes, the target's full rotation, or only the target's heading (the default).
  FollowSpace offsetSpace = FollowSpace::TargetYaw;
  // Seconds of position lag behind the target (0: rigid). The first frame after enabling snaps.
  float damping = 0.f;
  float fieldOfView = 60.f;

  // True while the main camera shows this one.
  bool IsLive() const;
  // Places its own transform for a frame of `dt` seconds (the camera module does this every frame).
  void UpdatePose(float dt);

  void OnAttach() override;
  void OnEnable() override;

 private:
  friend class CameraModule;
  CameraModule* module_ = nullptr;
  RegistryLink<VirtualCamera> link_;
  uint64_t enabled_order_ = 0;
  bool snap_ = true;
};

class ImpulseSource final : public Component {
 public:
  static void Fields(FieldTable& t);

  float amplitude = 0.25f;  // metres of the first swing
  float frequency = 12.f;   // swings a second
  float duration = 0.5f;    // seconds until it has died out
  Vec3 direction{1.f, 1.f, 0.f};  // weight of each camera axis (right, up, forward)

  // Starts one impulse; `force` scales the amplitude.
  void GenerateImpulse(float force = 1.f);
};

class CameraModule final : public WorldModule {
 public:
  explicit CameraModule(Engine& engine);
  static CameraModule* Get();

  Camera* Main() const;
  VirtualCamera* Live() const { return live_.Get(); }
  // The shake added to the main camera's position in the last camera pass (world space).
  Vec3 ShakeOffset() const { return applied_shake_; }
  size_t RunningImpulses() const { return impulses_.size(); }
  void AddImpulse(float amplitude, float frequency, float duration, const Vec3& direction);

  void Cameras() override;

  uint64_t NextEnableOrder() { return ++enable_counter_; }
  Registry<Camera> cameras;
  Registry<VirtualCamera> virtuals;

 private:
  VirtualCamera* ChooseLive() const;
  struct Impulse {
    double start;
    float amplitude, frequency, duration;
    Vec3 direction;
    float phase;
  };
  std::vector<Impulse> impulses_;
  Ref<VirtualCamera> live_;
  Ref<Camera> shaken_;
  Vec3 applied_shake_{0.f};
  // The blend toward a newly live camera.
  bool blending_ = false;
  float blend_t_ = 0, blend_len_ = 0;
  Vec3 blend_pos_{0.f};
  Quat blend_rot_{1, 0, 0, 0};
  float blend_fov_ = 60.f;
  uint64_t enable_counter_ = 0;
  uint32_t impulse_counter_ = 0;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::FollowSpace, "World", "Target", "TargetYaw");
