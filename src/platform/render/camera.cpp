/*
 * Projects points between world and window, tests visibility, and works out once a pass where the
 * main camera stands. Cameras and virtual cameras join the current world's module on attach, and
 * the static lookups ask that module, giving null or an empty list when there is none. A pass
 * takes off the last shake, poses the enabled virtual cameras, copies or blends the winner onto
 * the main camera, then adds new shake. The order matters: a blend starts from the main camera's
 * present pose, which must be free of shake.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/render/screen.h"

namespace platform {

CONVOY_COMPONENT(Camera);
CONVOY_COMPONENT(VirtualCamera);
CONVOY_COMPONENT(ImpulseSource);
CONVOY_WORLD_MODULE(400, "cameras", { return std::make_unique<CameraModule>(engine); });

Bounds Bounds::Transformed(const Mat4& m) const {
  // Starting from inverted infinities lets the first corner set both limits. Taking min and max of
  // all eight keeps the result valid under rotation or negative scale: a box with extents of 1
  // turned 45 degrees about Y gets x and z extents of about 1.414.
  Vec3 lo(INFINITY), hi(-INFINITY);
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner = center + extents * Vec3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    const Vec3 p = Vec3(m * Vec4(corner, 1.f));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return FromMinMax(lo, hi);
}

// ---- Camera -------------------------------------------------------------------------------------

void Camera::Fields(FieldTable& t) {
  t.Add("fieldOfView", &Camera::fieldOfView)
      .Add("nearClipPlane", &Camera::nearClipPlane)
      .Add("farClipPlane", &Camera::farClipPlane)
      .Add("isMain", &Camera::isMain)
      .Add("backgroundColor", &Camera::backgroundColor)
      .Add("blendTime", &Camera::blendTime);
}

void Camera::OnAttach() {
  if (CameraModule* m = CameraModule::Get()) link_.Join(&m->cameras, this);
}

Camera* Camera::main() {
  CameraModule* m = CameraModule::Get();
  return m ? m->Main() : nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  if (CameraModule* m = CameraModule::Get())
    for (Camera* c : m->cameras)
      if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

float Camera::aspect() const { return Screen::aspect(); }

namespace {
// Half the view's height and width at one metre in front of the camera.
Vec2 HalfExtent(const Camera& c) {
  // The vertical half-angle gives the height and the aspect widens it: 90 degrees at aspect 2
  // gives (2, 1).
  const float th = std::tan(c.fieldOfView * 0.5f * math::kDeg2Rad);
  return {th * c.aspect(), th};
}
}  // namespace

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  const Transform* t = transform();
  const Quat r = t->Rotation();
  const Vec3 d = world - t->Position();
  // Dotting with the rotated axes undoes the camera's rotation, giving metres right, up and
  // forward.
  const Vec3 local(glm::dot(d, r * Vec3(1, 0, 0)), glm::dot(d, r * Vec3(0, 1, 0)), glm::dot(d, r * Vec3(0, 0, 1)));
  // Keeps the division finite for a point in the eye's plane while preserving its sign. The
  // returned z is the unclamped one, so callers can tell a point behind the camera (negative z),
  // whose x and y come out mirrored.
  const float z = std::abs(local.z) < 1e-6f ? (local.z < 0 ? -1e-6f : 1e-6f) : local.z;
  const Vec2 half = HalfExtent(*this);
  const Vec2 ndc(local.x / (z * half.x), local.y / (z * half.y));
  // Maps -1..1 to pixels. With a 90 degree view in a window 200 high, a point 10 ahead and 5 up
  // has ndc.y 0.5 and lands at y = 150.
  return {(ndc.x + 1.f) * 0.5f * static_cast<float>(Screen::width()),
          (ndc.y + 1.f) * 0.5f * static_cast<float>(Screen::height()), local.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
  const Transform* t = transform();
  const Quat r = t->Rotation();
  const Vec2 half = HalfExtent(*this);
  const Vec2 ndc(screen.x / static_cast<float>(Screen::width()) * 2.f - 1.f,
                 screen.y / static_cast<float>(Screen::height()) * 2.f - 1.f);
  // Undoes the perspective division: the half extent grows with depth, so the same pixel lies
  // further from the axis as z rises. At z = 0 every pixel gives the camera's own position.
  const Vec3 local(ndc.x * half.x * screen.z, ndc.y * half.y * screen.z, screen.z);
  return t->Position() + r * local;
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  // Two points under the same pixel, one metre apart in depth, give the direction; it holds even
  // with a near plane of 0, where the first point is the eye itself.
  const Vec3 near_point = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  const Vec3 far_point = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane + 1.f});
  return {near_point, math::Normalized(far_point - near_point)};
}

bool Camera::IsVisible(const Bounds& b) const {
  const Transform* t = transform();
  const Quat inv = glm::inverse(t->Rotation());
  const Vec3 pos = t->Position();
  const Vec2 half = HalfExtent(*this);
  Vec3 corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] = inv * (b.center + b.extents * Vec3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f) - pos);
  // The box is out of view only if all its corners lie outside one of the six planes.
  auto all_outside = [&](auto outside) {
    for (const Vec3& c : corners)
      if (!outside(c)) return false;
    return true;
  };
  if (all_outside([&](const Vec3& c) { return c.z < nearClipPlane; })) return false;
  if (all_outside([&](const Vec3& c) { return c.z > farClipPlane; })) return false;
  if (all_outside([&](const Vec3& c) { return c.x > c.z * half.x; })) return false;
  if (all_outside([&](const Vec3& c) { return c.x < -c.z * half.x; })) return false;
  if (all_outside([&](const Vec3& c) { return c.y > c.z * half.y; })) return false;
  if (all_outside([&](const Vec3& c) { return c.y < -c.z * half.y; })) return false;
  // A box near an edge of the frustum can reach this without touching the view, because no single
  // plane has all its corners beyond it. A box that overlaps the view is not rejected.
  return true;
}

// With zero extents all eight corners coincide, so this is an exact point test; a point lying on a
// plane counts as visible.
bool Camera::IsVisible(const Vec3& p) const { return IsVisible(Bounds{p, Vec3(0.f)}); }

Mat4 Camera::ViewMatrix() const {
  const Transform* t = transform();
  const Quat r = t->Rotation();
  const Vec3 right = r * Vec3(1, 0, 0), up = r * Vec3(0, 1, 0), fwd = r * Vec3(0, 0, 1);
  const Vec3 p = t->Position();
  Mat4 v(1.f);
  // Rows: right, up, -forward (glm is column-major: m[col][row]).
  for (int i = 0; i < 3; ++i) {
    v[i][0] = right[i];
    v[i][1] = up[i];
    v[i][2] = -fwd[i];
  }
  // Moves the eye to the origin. The third term is positive because its row is already negated:
  // from (0, 0, -10) facing +Z, the world origin gets view z -10, which is in front in OpenGL
  // terms.
  v[3][0] = -glm::dot(right, p);
  v[3][1] = -glm::dot(up, p);
  v[3][2] = glm::dot(fwd, p);
  return v;
}

Mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(fieldOfView * math::kDeg2Rad, aspect(), nearClipPlane, farClipPlane);
}

// ---- VirtualCamera -------------------------------------------------------------------------------

void VirtualCamera::Fields(FieldTable& t) {
  t.Add("priority", &VirtualCamera::priority)
      .Add("follow", &VirtualCamera::follow)
      .Add("lookAt", &VirtualCamera::lookAt)
      .Add("followOffset", &VirtualCamera::followOffset)
      .Add("lookAtOffset", &VirtualCamera::lookAtOffset)
      .Add("offsetSpace", &VirtualCamera::offsetSpace)
      .Add("damping", &VirtualCamera::damping)
      .Add("fieldOfView", &VirtualCamera::fieldOfView);
}

void VirtualCamera::OnAttach() {
  // A repeated attach keeps the first registration.
  if (module_) return;
  module_ = CameraModule::Get();
  if (module_) link_.Join(&module_->virtuals, this);
}

void VirtualCamera::OnEnable() {
  // Enabling again takes a higher number, which puts this camera ahead of others of equal
  // priority.
  if (module_) enabled_order_ = module_->NextEnableOrder();
  snap_ = true;
}

bool VirtualCamera::IsLive() const { return module_ && module_->Live() == this; }

void VirtualCamera::UpdatePose(float dt) {
  Transform* self = transform();
  Vec3 pos = self->Position();
  if (const Transform* f = follow.Get()) {
    Vec3 offset = followOffset;
    if (offsetSpace == FollowSpace::Target) {
      offset = f->Rotation() * followOffset;
    } else if (offsetSpace == FollowSpace::TargetYaw) {
      const Vec3 fwd = f->Forward();
      // Only the heading counts, so a pitching or rolling target does not swing the camera. A
      // target facing +X gives 90 degrees and turns the offset (0, 5, -10) into (-10, 5, 0).
      const float yaw = std::atan2(fwd.x, fwd.z) * math::kRad2Deg;
      offset = math::Euler(0.f, yaw, 0.f) * followOffset;
    }
    const Vec3 desired = f->Position() + offset;
    if (snap_ || damping <= 0.f)
      pos = desired;
    else
      pos = pos + (desired - pos) * (1.f - std::exp(-dt / damping));
    self->SetPosition(pos);
  }
  if (const Transform* l = lookAt.Get()) {
    const Vec3 d = l->Position() + lookAtOffset - pos;
    // Aims from the position just computed. A target within about 0.00001 m gives no usable
    // direction, so the rotation stays.
    if (glm::dot(d, d) > 1e-10f) self->SetRotation(math::LookRotation(d));
  }
  // Cleared even when nothing is followed, so a target assigned later is approached with damping.
  snap_ = false;
}

// ---- ImpulseSource -------------------------------------------------------------------------------

void ImpulseSource::Fields(FieldTable& t) {
  t.Add("amplitude", &ImpulseSource::amplitude)
      .Add("frequency", &ImpulseSource::frequency)
      .Add("duration", &ImpulseSource::duration)
      .Add("direction", &ImpulseSource::direction);
}

void ImpulseSource::GenerateImpulse(float force) {
  if (CameraModule* m = CameraModule::Get()) m->AddImpulse(amplitude * force, frequency, duration, direction);
}

// ---- CameraModule --------------------------------------------------------------------------------

CameraModule::CameraModule(Engine&) {}

CameraModule* CameraModule::Get() { return CurrentModule<CameraModule>(); }

Camera* CameraModule::Main() const {
  for (Camera* c : cameras)
    if (c->isMain && c->isActiveAndEnabled()) return c;
  return nullptr;
}

VirtualCamera* CameraModule::ChooseLive() const {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* v : virtuals) {
    if (!v->isActiveAndEnabled()) continue;
    // Equal priorities fall to the later enable number: of 10 (third), 10 (fifth) and 5 (seventh),
    // the second wins.
    if (!best || v->priority > best->priority ||
        (v->priority == best->priority && v->enabled_order_ > best->enabled_order_))
      best = v;
  }
  return best;
}

void CameraModule::AddImpulse(float amplitude, float frequency, float duration, const Vec3& direction) {
  // The fade divides by the duration, so it must be positive. Rejected impulses do not advance the
  // phase counter.
  if (duration <= 0 || amplitude == 0) return;
  // A fixed phase per impulse keeps a seeded run repeatable without touching the game's generator.
  const float phase = static_cast<float>(impulse_counter_++) * 2.399963f;
  impulses_.push_back({Time::time(), amplitude, frequency, duration, direction, phase});
}

void CameraModule::Cameras() {
  const float dt = Time::deltaTime();
  // Without this, a main camera that no virtual camera places would drift by each frame's shake.
  // The camera that was shaken is remembered, since the main one may have changed since.
  if (Camera* c = shaken_.Get()) c->transform()->SetPosition(c->transform()->Position() - applied_shake_);
  shaken_.Reset();
  applied_shake_ = Vec3(0.f);

  // All enabled ones move, not just the live one, so damping keeps running and a switch finds the
  // new camera already in place.
  for (auto& v : virtuals.Snapshot())
    if (v && v->isActiveAndEnabled()) v->UpdatePose(dt);

  VirtualCamera* live = ChooseLive();
  Camera* cam = Main();
  if (cam && live) {
    Transform* ct = cam->transform();
    const Transform* vt = live->transform();
    if (live_.Get() != live) {
      // The first live camera cuts, having nothing to blend from. A switch in the middle of a
      // blend starts again from the pose reached so far.
      blending_ = live_.Get() != nullptr && cam->blendTime > 0;
      blend_t_ = 0;
      blend_len_ = cam->blendTime;
      blend_pos_ = ct->Position();
      blend_rot_ = ct->Rotation();
      blend_fov_ = cam->fieldOfView;
    }
    Vec3 pos = vt->Position();
    Quat rot = vt->Rotation();
    float fov = live->fieldOfView;
    if (blending_) {
      blend_t_ += dt;
      const float s = math::Clamp01(blend_t_ / blend_len_);
      // Eases in and out: a quarter of the way through the time, e is about 0.16. The target pose
      // is read afresh each frame, so the blend lands on a moving camera without a jump.
      const float e = s * s * (3.f - 2.f * s);
      pos = blend_pos_ + (pos - blend_pos_) * e;
      rot = glm::slerp(blend_rot_, rot, e);
      fov = blend_fov_ + (fov - blend_fov_) * e;
      if (s >= 1.f) blending_ = false;
    }
    ct->SetPositionAndRotation(pos, rot);
    cam->fieldOfView = fov;
  }
  // Stored even when null, so a virtual camera enabled after a gap with none cuts instead of
  // blending.
  live_.Reset(live);

  const double now = Time::time();
  // Runs before the early return, so impulses expire even with no main camera. Those left have an
  // age below their duration, which keeps the fade above zero.
  std::erase_if(impulses_, [&](const Impulse& i) { return now - i.start >= i.duration; });
  if (!cam || impulses_.empty()) return;
  Vec3 local(0.f);
  for (const Impulse& i : impulses_) {
    const float age = static_cast<float>(now - i.start);
    const float fade = 1.f - age / i.duration;
    const float w = 6.2831853f * i.frequency * age;
    // Different rates and phase offsets keep the three axes from swinging in step.
    const Vec3 wobble(std::sin(w + i.phase), std::sin(w * 1.31f + i.phase + 2.1f),
                      std::sin(w * 0.87f + i.phase + 4.2f));
    // Squaring the fade makes the wobble die quickly: halfway through, an amplitude of 0.25 is
    // down to 0.0625.
    local += i.direction * wobble * (i.amplitude * fade * fade);
  }
  // Turned into world space with this frame's rotation and stored, so the next pass can subtract
  // exactly what was added.
  applied_shake_ = cam->transform()->Rotation() * local;
  cam->transform()->SetPosition(cam->transform()->Position() + applied_shake_);
  shaken_.Reset(cam);
}

}  // namespace platform
