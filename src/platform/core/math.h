// Vector math on glm. World: Y up, +Z forward, +X right; a positive yaw turns +Z toward +X.
// Angles are degrees at the API and radians inside.
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// RGBA, 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// A half-line: origin and direction (unit length from cameras; physics queries normalise it).
// Shared by cameras (screen to world) and physics (ray casts).
struct Ray {
  Vec3 origin{0.f};
  Vec3 direction{0.f, 0.f, 1.f};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

namespace math {

constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

inline Vec3 Forward() { return {0, 0, 1}; }
inline Vec3 Up() { return {0, 1, 0}; }
inline Vec3 Right() { return {1, 0, 0}; }

// Rotation from Euler angles in degrees, applied z, then x, then y.
inline Quat Euler(const Vec3& deg) {
  const Vec3 r = deg * kDeg2Rad;
  return glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0)) *
         glm::angleAxis(r.z, Vec3(0, 0, 1));
}
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

// Inverse of Euler(): degrees in [0, 360).
Vec3 ToEuler(const Quat& q);

inline Quat AngleAxis(float deg, const Vec3& axis) { return glm::angleAxis(deg * kDeg2Rad, glm::normalize(axis)); }

// Rotation whose +Z looks along forward, with +Y as close to up as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

// Angle in degrees between two vectors, 0..180.
float Angle(const Vec3& from, const Vec3& to);
// Angle in degrees from `from` to `to` about `axis`, -180..180 (positive is a right turn about +Y).
float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);

inline float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.f : Clamp01((v - a) / (b - a)); }
float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);
inline Quat Slerp(const Quat& a, const Quat& b, float t) { return glm::slerp(a, b, Clamp01(t)); }
inline float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }
inline float SqrDistance(const Vec3& a, const Vec3& b) {
  const Vec3 d = a - b;
  return glm::dot(d, d);
}
inline float Magnitude(const Vec3& v) { return glm::length(v); }
inline Vec3 Normalized(const Vec3& v) {
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : Vec3(0);
}
inline Vec3 ProjectOnPlane(const Vec3& v, const Vec3& n) { return v - n * glm::dot(v, n) / glm::dot(n, n); }
// Repeat t into [0, length).
inline float Repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.f, length); }
float PingPong(float t, float length);
float DeltaAngle(float current, float target);

}  // namespace math
}  // namespace platform
