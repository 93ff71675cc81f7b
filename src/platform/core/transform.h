// Position, rotation and scale of a scene object relative to its parent, and the object hierarchy.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace platform {

class Transform;

// Transforms whose world pose may have changed since the queue was last taken, each in it once.
// Engine parts that keep copies of world poses (physics) follow their transforms with one, so their
// pass after a move costs what moved rather than everything they hold.
class MoveQueue {
 public:
  MoveQueue() = default;
  MoveQueue(const MoveQueue&) = delete;
  MoveQueue& operator=(const MoveQueue&) = delete;
  ~MoveQueue();
  bool Empty() const { return moved_.empty(); }
  // Calls fn(transform) for each queued transform (and for any queued while it runs), then empties
  // the queue; a transform that moves again inside fn is queued anew.
  template <class F>
  void Take(F&& fn);

 private:
  friend class Transform;
  std::vector<Transform*> moved_;  // null where a queued transform was destroyed
};

// What a move, a turn or a pose read of a transform touches first, kept together so that one
// prefetch brings all of it: read for every unit each step.
struct TransformHotState {
  Transform* parent_ = nullptr;
  Vec3 local_pos_{0};
  uint32_t version_ = 0;
  Quat local_rot_{1, 0, 0, 0};
  int32_t queued_at_ = -1;  // its place in queue_, while queued
  mutable bool dirty_ = true;
  MoveQueue* queue_ = nullptr;
  uint8_t* wake_ = nullptr;
  PooledVector<Transform*> children_;
};

class Transform final : public Component, private TransformHotState {
 public:
  Transform() = default;
  ~Transform() override;

  // Local pose.
  const Vec3& LocalPosition() const { return local_pos_; }
  const Quat& LocalRotation() const { return local_rot_; }
  const Vec3& LocalScale() const { return local_scale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  Vec3 LocalEulerAngles() const { return math::ToEuler(local_rot_); }
  void SetLocalEulerAngles(const Vec3& deg) { SetLocalRotation(math::Euler(deg)); }

  // World pose.
  // Inline for the common cases (a root, a clean pose): read by every scan and agent each step.
  Vec3 Position() const { return parent_ ? Vec3(LocalToWorld()[3]) : local_pos_; }
  Quat Rotation() const { return parent_ ? ChainRotation() : local_rot_; }
  Vec3 LossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 EulerAngles() const { return math::ToEuler(Rotation()); }
  void SetEulerAngles(const Vec3& deg) { SetRotation(math::Euler(deg)); }
  const Mat4& LocalToWorld() const { return dirty_ ? Recompute() : world_; }
  Mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }

  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  void SetForward(const Vec3& f) { SetRotation(math::LookRotation(f)); }

  Vec3 TransformPoint(const Vec3& p) const { return Vec3(LocalToWorld() * Vec4(p, 1)); }
  Vec3 InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocal() * Vec4(p, 1)); }
  Vec3 TransformDirection(const Vec3& d) const { return Rotation() * d; }
  Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(Rotation()) * d; }

  void Translate(const Vec3& worldDelta) { SetPosition(Position() + worldDelta); }
  void Rotate(const Vec3& localEulerDeg) { SetLocalRotation(local_rot_ * math::Euler(localEulerDeg)); }
  void LookAt(const Vec3& worldTarget, const Vec3& up = Vec3(0, 1, 0));

  // A hint for loops over many objects: fetch what a pose read or a move touches.
  void Prefetch() const {
    const char* hot = reinterpret_cast<const char*>(static_cast<const TransformHotState*>(this));
    for (size_t at = 0; at < sizeof(TransformHotState); at += 64) __builtin_prefetch(hot + at);
    __builtin_prefetch(hot + sizeof(TransformHotState) - 1);
  }

  // Hierarchy.
  Transform* Parent() const { return parent_; }
  Transform* Root();
  const PooledVector<Transform*>& Children() const { return children_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(i); }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  // worldPositionStays keeps the world pose; otherwise the local pose is kept under the new parent.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  // A child by name path ("Body/Gun"); nullptr if there is none.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;

  // Incremented whenever the world pose of this transform may have changed.
  uint32_t Version() const { return version_; }
  // Incremented whenever any transform's pose may have changed (engine parts skip work when it did not).
  static uint64_t ChangeCount() { return change_count_; }
  // Incremented whenever any transform changes parents.
  static uint64_t ParentChanges() { return parent_changes_; }

  // Enters `queue` whenever its world pose may have changed (null: followed by nothing). `record` is
  // the follower's own note on this transform, handed back by FollowRecord. Start following right
  // after reading the world pose: a move of an ancestor reaches only transforms read since they last
  // changed (see MarkDirty).
  void Follow(MoveQueue* queue, void* record);
  MoveQueue* FollowedBy() const { return queue_; }
  void* FollowRecord() const { return record_; }
  // Clears *flag, once, the next time the world position may change (null: nothing to clear). Lets
  // an engine part leave an object alone until something moves it. Set it right after reading the
  // world position, as for Follow.
  void WakeOnMove(uint8_t* flag) { wake_ = flag; }
  const uint8_t* WakesOnMove() const { return wake_; }

 private:
  friend class GameObject;
  friend class TemplateBuilder;
  friend class World;
  friend class MoveQueue;
  // `moves`: the world position may change too (a root's own turn or scale leaves it where it is).
  void MarkDirty(bool moves = true);
  // What a change tells this transform's followers: its version, the world's change count, its wake
  // and its place in its queue.
  void NoteChange(bool moves);
  Quat ChainRotation() const;
  // The local pose that puts this transform at a world pose under its parent.
  Vec3 LocalPositionFor(const Vec3& world) const;
  Quat LocalRotationFor(const Quat& world) const;
  void DetachFromParent();
  const Mat4& Recompute() const;

  // The rest of the state (the hot part is TransformHotState).
  void* record_ = nullptr;
  Vec3 local_scale_{1};
  mutable Mat4 world_{1};
  static inline uint64_t change_count_ = 0;
  static inline uint64_t parent_changes_ = 0;
};

template <class F>
void MoveQueue::Take(F&& fn) {
  // By index: fn may queue more.
  for (size_t i = 0; i < moved_.size(); ++i) {
    Transform* t = moved_[i];
    if (!t) continue;
    t->queued_at_ = -1;
    fn(t);
  }
  moved_.clear();
}

}  // namespace platform
