// Physics on Bullet: one simulation per world, stepped in the fixed step, plus the queries game code
// uses (rays nearest first, sphere overlaps) and the settings asset.
//
// One simulation per world, holding the bodies and colliders of every loaded scene; unloading a scene
// takes its objects' parts out with them. Each fixed step the module (order 100) copies moved transforms
// into the simulation (kinematic bodies follow their object; a dynamic body whose object was moved by
// code is teleported), steps Bullet once by the fixed step, writes dynamic bodies back to their objects,
// then reports trigger enters and exits. Queries always see the transforms as they are: the first query
// after any transform changed brings the colliders up to date (one pass for a whole batch of queries).
//
// Query order is stable: overlaps come in collider creation order, ray hits nearest first (equal
// distances in creation order). A buffer query writes at most the buffer's size and returns the count;
// once warmed up it allocates nothing, inside Bullet included.
//
// Settings: the optional asset "Settings/Physics"
//   {"$type": "PhysicsSettings", "gravity": [0, -9.81, 0], "queriesHitTriggers": true}.
// The collision matrix is the layer table's (Settings/Layers, see core/layers.h).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/world.h"

namespace platform {

class Collider;
class Rigidbody;
class Transform;
class Engine;

// Whether a query sees trigger colliders: as the global setting says, never, or always.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

// How AddForce reads its vector (m = the body's mass, dt = the fixed step):
//   Force          newtons, applied over the next step:   dv = F / m * dt
//   Acceleration   m/s^2, mass ignored:                   dv = a * dt
//   Impulse        newton-seconds, at once:               dv = J / m
//   VelocityChange m/s, at once, mass ignored:            dv = v
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Rigidbody* rigidbody() const;
  Transform* transform() const;
};

class PhysicsSettings : public DataAsset {
 public:
  Vec3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;
  static void Fields(FieldTable& t);
};

// The running world's physics. Every call is safe without a physics module (queries find nothing).
class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  static constexpr uint32_t kAllLayers = 0xffffffffu;
  // Every layer but "Ignore Raycast" (2).
  static constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);

  // Nearest hit along the ray within maxDistance. A ray starting inside a collider does not hit it.
  static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider on the ray, one hit each, nearest first; the nearest results.size() are written.
  static int RaycastAll(const Ray& ray, std::span<RaycastHit> results, float maxDistance = kInfinity,
                        uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            uint32_t layerMask = kDefaultRaycastLayers,
                                            QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders touching the sphere, in creation order; the first results.size() are written.
  static int OverlapSphere(const Vec3& center, float radius, std::span<Collider*> results,
                           uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, uint32_t layerMask = kAllLayers,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);

  static Vec3 gravity();
  static void SetGravity(const Vec3& g);
  // Whether queries with QueryTriggers::UseGlobal see triggers (true unless the settings say otherwise).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool on);
  // The layer collision matrix (shared with core/layers.h), changed at run time.
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  // Copies every moved transform into the simulation and the query structures now (queries and the
  // fixed step do it themselves when needed).
  static void SyncTransforms();

  // For the navigation mesh: static (body-less) solid colliders in creation order, and a collider's
  // surface as world-space triangles (three corners each), appended to `out`.
  static std::vector<Collider*> StaticColliders();
  static void AppendTriangles(const Collider& c, std::vector<Vec3>& out);
};

class PhysicsModule final : public WorldModule {
 public:
  explicit PhysicsModule(Engine& engine);
  ~PhysicsModule() override;
  PhysicsModule(const PhysicsModule&) = delete;
  PhysicsModule& operator=(const PhysicsModule&) = delete;

  // The module of the running world, or nullptr.
  static PhysicsModule* Current();

  void BeginFrame() override;
  void FixedStep(float dt) override;
  void AfterUpdate() override;

  // Ray from a screen point (pixels, origin bottom-left) into the world; by default through
  // Camera::main(), and with no main camera (or when the function returns false) taps reach no
  // collider. A tap is a pointer press and release on the same collider; its object's components (and
  // those of the collider's rigid body's object) hear OnTap().
  using ScreenRayFn = std::function<bool(const Vec2& screen, Ray& out)>;
  void SetScreenRay(ScreenRayFn fn);
  bool ScreenRay(const Vec2& screen, Ray& out) const;
  // The mask and trigger rule tap rays use (default: every layer but "Ignore Raycast", global rule).
  void SetTapMask(uint32_t mask, QueryTriggers triggers = QueryTriggers::UseGlobal);

  size_t ColliderCount() const;
  size_t BodyCount() const;
  // Heap allocations Bullet has made in this process; tests use it to check that queries make none.
  static uint64_t BulletAllocations();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

// Names for tuning fields ("_forceMode": "Impulse").
CONVOY_ENUM_NAMES(platform::ForceMode, "Force", "Acceleration", "Impulse", "VelocityChange");
CONVOY_ENUM_NAMES(platform::QueryTriggers, "UseGlobal", "Ignore", "Collide");
