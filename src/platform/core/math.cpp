#include "platform/core/math.h"

namespace platform::math {

namespace {
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.f);
  if (d < 0) d += 360.f;
  if (d >= 360.f - 1e-4f) d = 0.f;
  return d;
}
}  // namespace

Vec3 ToEuler(const Quat& qIn) {
  // Inverse of q = qy * qx * qz; the rotation matrix column layout gives the angles directly.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // m[col][row]. Forward (+Z) is column 2, up (+Y) is column 1.
  const float sx = -m[2][1];
  float x, y, z;
  if (std::abs(sx) < 0.99999f) {
    x = std::asin(std::clamp(sx, -1.f, 1.f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

// Flattened: glm's small functions left as calls cost more than their arithmetic (every walking unit
// turns with these each step).
[[gnu::flatten]] Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
  Vec3 f = Normalized(forwardIn);
  if (glm::dot(f, f) < 1e-12f) return Quat(1, 0, 0, 0);
  Vec3 r = glm::cross(upIn, f);
  if (glm::dot(r, r) < 1e-10f) {
    // Looking straight along up: pick any right vector.
    r = glm::cross(Vec3(1, 0, 0), f);
    if (glm::dot(r, r) < 1e-10f) r = glm::cross(Vec3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

float Angle(const Vec3& from, const Vec3& to) {
  const float d = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (d < 1e-15f) return 0.f;
  return std::acos(std::clamp(glm::dot(from, to) / d, -1.f, 1.f)) * kRad2Deg;
}

float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
  const float a = Angle(from, to);
  // cross(Z, X) = +Y, so a right turn about +Y has a positive triple product.
  const float s = glm::dot(axis, glm::cross(from, to));
  return s < 0 ? -a : a;
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  const Vec3 d = target - current;
  const float len = glm::length(d);
  if (len <= maxDelta || len < 1e-9f) return target;
  return current + d / len * maxDelta;
}

[[gnu::flatten]] Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  const float d = glm::dot(from, to);
  const float dot = std::min(std::abs(d), 1.f);
  const float half = std::acos(dot);
  const float angle = 2.f * half * kRad2Deg;
  if (angle < 1e-4f) return to;
  const float a = std::min(1.f, maxDegrees / angle);
  // glm::slerp, step for step, with the arc cosine already taken above (the same argument: below the
  // linear cut-off the cosine's magnitude is under 1).
  const Quat z = d < 0.f ? -to : to;
  const float cosTheta = d < 0.f ? -d : d;
  if (cosTheta > 1.f - glm::epsilon<float>())
    return Quat(glm::mix(from.w, z.w, a), glm::mix(from.x, z.x, a), glm::mix(from.y, z.y, a), glm::mix(from.z, z.z, a));
  return (std::sin((1.f - a) * half) * from + std::sin(a * half) * z) / std::sin(half);
}

float PingPong(float t, float length) {
  t = Repeat(t, length * 2.f);
  return length - std::abs(t - length);
}

float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}

}  // namespace platform::math
