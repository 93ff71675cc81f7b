// Colliders: the shapes physics collides, triggers and queries. A collider belongs to the nearest
// Rigidbody on its object or an ancestor and moves with it; without one it is static (it still follows
// its object when code moves it, but pushes nothing). Live from instantiation: a collider is in the
// world from OnAttach, so another component's Awake can already query it.
//
// Common fields: "isTrigger" (false), "center" ([0, 0, 0], in the object's axes), "friction" (0.6),
// "bounciness" (0). Shape sizes are scaled by the object's world scale.
//
// Triggers: a trigger collider pushes nothing; each fixed step, for every pair of a trigger and a collider
// whose layers collide (at least one of the two on a Rigidbody, kinematic counts), the first step they
// touch sends OnTriggerEnter(other) and the first step they no longer do sends OnTriggerExit(other), to
// the components of each collider's object and of its rigid body's object, trigger side first. A
// collider that is disabled or deactivated ends its pairs with exits in the next step; one that is
// destroyed ends them silently. Exits come before enters within a step, each in creation order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace platform {

class Rigidbody;
namespace physics_detail {
struct ColliderState;
struct Access;
}  // namespace physics_detail

// What a collider's shape is, in its object's axes and unscaled units.
struct ColliderShape {
  enum Kind { kBox, kSphere, kCapsule, kMesh } kind = kBox;
  Vec3 half{0.5f};   // box half extents
  float radius = 0.5f;  // sphere, capsule
  float height = 2.f;   // capsule, end to end
  int axis = 1;         // capsule axis: 0 X, 1 Y, 2 Z
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool on);
  const Vec3& center() const { return center_; }
  void SetCenter(const Vec3& c);
  float friction() const { return friction_; }
  float bounciness() const { return bounciness_; }

  // The body this collider moves with, or nullptr for a static collider.
  Rigidbody* attachedRigidbody() const;
  // True while the collider takes part in physics (its object is active and it is enabled).
  bool IsInWorld() const;
  // World-space box around the collider as physics sees it (false when not in the world).
  bool GetBounds(Vec3& min, Vec3& max) const;
  // Creation order: queries and trigger callbacks come in this order.
  uint64_t Id() const { return id_; }

  template <class T>
  T* GetComponent() const {
    return gameObject()->GetComponent<T>();
  }
  // On the collider's object or its nearest ancestor that has one.
  template <class T>
  T* GetComponentInParent() const {
    return gameObject()->GetComponentInParent<T>();
  }

  virtual ColliderShape Shape() const = 0;

  static void Fields(FieldTable& t);
  void OnAttach() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Rebuilds the engine's copy after a shape field changed.
  void Refresh();

  bool isTrigger_ = false;
  Vec3 center_{0};
  float friction_ = 0.6f;
  float bounciness_ = 0.f;

 private:
  friend struct physics_detail::Access;
  physics_detail::ColliderState* state_ = nullptr;
  uint64_t id_ = 0;
};

// "size" ([1, 1, 1]).
class BoxCollider : public Collider {
 public:
  const Vec3& size() const { return size_; }
  void SetSize(const Vec3& s);
  ColliderShape Shape() const override;
  static void Fields(FieldTable& t);

 private:
  Vec3 size_{1};
};

// "radius" (0.5).
class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float r);
  ColliderShape Shape() const override;
  static void Fields(FieldTable& t);

 private:
  float radius_ = 0.5f;
};

enum class CapsuleDirection { X, Y, Z };

// "radius" (0.5), "height" (2, end to end, at least 2 x radius), "direction" ("Y").
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  float height() const { return height_; }
  void SetRadius(float r);
  void SetHeight(float h);
  ColliderShape Shape() const override;
  static void Fields(FieldTable& t);

 private:
  float radius_ = 0.5f;
  float height_ = 2.f;
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

// One box of a mesh collider, in the collider's axes (shifted by its "center").
struct MeshBox {
  Vec3 center{0};
  Vec3 size{1};
  Quat rotation{1, 0, 0, 0};
};

// Triangles of a mesh collider: corner positions and three corner indices per triangle.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  // Empty when the lists make whole triangles with indices in range; else what is wrong.
  std::string Problem() const;
};

// A fixed shape given in the template, as boxes ("boxes": [{"center", "size", "rotation"}, ...]), as
// triangles ("mesh": {"vertices": [[x, y, z], ...], "triangles": [i0, i1, i2, ...]}), or both, in the
// collider's axes shifted by "center". Triangles collide only while the collider is static (on a body
// only its boxes collide); both count for queries, triggers and the navigation mesh.
class MeshCollider : public Collider {
 public:
  const std::vector<MeshBox>& boxes() const { return boxes_; }
  const TriangleMesh& mesh() const { return mesh_; }
  void SetBoxes(std::vector<MeshBox> boxes);
  // Refused (logged, nothing changes) when the mesh is malformed.
  bool SetMesh(TriangleMesh mesh);
  ColliderShape Shape() const override;
  static void Fields(FieldTable& t);

 private:
  std::vector<MeshBox> boxes_;
  TriangleMesh mesh_;
};

template <>
struct FieldCodec<MeshBox> {
  static void Read(const json& j, MeshBox& out, LoadContext& ctx);
};
template <>
struct FieldCodec<TriangleMesh> {
  static void Read(const json& j, TriangleMesh& out, LoadContext& ctx);
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::CapsuleDirection, "X", "Y", "Z");
