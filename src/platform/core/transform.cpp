/*
 * Holds each transform's local pose and place in the hierarchy, and works out world poses when
 * they are read. A change writes the local pose, then MarkDirty notes it for followers and spreads
 * it down, stopping below a transform that is already dirty. LocalToWorld later rebuilds the
 * matrix through Recompute, cleaning the ancestors on the way. World setters first convert into
 * the parent's space, so the world matrix is only ever a cache.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"

namespace platform {

// Resetting the index keeps a later Follow, such as the one in ~Transform, from writing into the
// destroyed list.
MoveQueue::~MoveQueue() {
  for (Transform* t : moved_)
    if (t) t->queued_at_ = -1;
}

Transform::~Transform() { Follow(nullptr, nullptr); }

// A pending place in the old queue is nulled, not erased, because the other queued transforms hold
// indexes into the same list.
void Transform::Follow(MoveQueue* queue, void* record) {
  if (queue_ != queue && queued_at_ >= 0) {
    queue_->moved_[static_cast<size_t>(queued_at_)] = nullptr;
    queued_at_ = -1;
  }
  queue_ = queue;
  record_ = record;
}

void Transform::MarkDirty(bool moves) {
  // Noted even when already dirty: a root's position is read without cleaning it, so a follower
  // may have read it since the last change.
  NoteChange(moves);
  // Only reading a transform cleans it (and its ancestors, which it reads), so a dirty transform's
  // descendants are all dirty, and each noted a change when it became so and has not been read
  // since: walking them again would tell their followers nothing new.
  if (dirty_) return;
  dirty_ = true;
  // The children are scattered: ask for all of them before walking them.
  for (const Transform* c : children_) c->Prefetch();
  // Children take the default moves = true, since a turn or scale that leaves a root in place can
  // still shift them.
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::NoteChange(bool moves) {
  ++version_;
  ++change_count_;
  if (moves && wake_) {
    *wake_ = 0;
    wake_ = nullptr;
  }
  // Queued once until its follower takes the queue; the follower reads it then, which cleans it, so
  // that its next change is noted again.
  if (queue_ && queued_at_ < 0) {
    queued_at_ = static_cast<int32_t>(queue_->moved_.size());
    queue_->moved_.push_back(this);
  }
}

void Transform::SetLocalPosition(const Vec3& p) {
  local_pos_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
  local_rot_ = glm::normalize(q);
  MarkDirty(parent_ != nullptr);
}
void Transform::SetLocalScale(const Vec3& s) {
  local_scale_ = s;
  MarkDirty(parent_ != nullptr);
}

// Flattened: glm's products left as calls cost more than their arithmetic.
[[gnu::flatten]] const Mat4& Transform::Recompute() const {
  // Scale applies first, then rotation, then translation: with scale 2, a 90 degree turn about y
  // and position (5,0,0), the point (1,0,0) becomes (2,0,0), (0,0,-2), then (5,0,-2).
  Mat4 local = glm::translate(Mat4(1), local_pos_) * glm::mat4_cast(local_rot_) * glm::scale(Mat4(1), local_scale_);
  world_ = parent_ ? parent_->LocalToWorld() * local : local;
  dirty_ = false;
  return world_;
}

Quat Transform::ChainRotation() const {
  Quat q = local_rot_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->local_rot_ * q;
  return q;
}

// A per-axis product that ignores rotation: under a parent scaled (2,1,1), an unscaled child
// turned 90 degrees about y reports (2,1,1), though its own z axis is the stretched one.
Vec3 Transform::LossyScale() const {
  Vec3 s = local_scale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->local_scale_;
  return s;
}

Vec3 Transform::LocalPositionFor(const Vec3& world) const {
  return parent_ ? Vec3(glm::inverse(parent_->LocalToWorld()) * Vec4(world, 1)) : world;
}
Quat Transform::LocalRotationFor(const Quat& world) const {
  return parent_ ? glm::inverse(parent_->Rotation()) * world : world;
}

void Transform::SetPosition(const Vec3& p) { SetLocalPosition(LocalPositionFor(p)); }
void Transform::SetRotation(const Quat& q) { SetLocalRotation(LocalRotationFor(q)); }

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  // One change for both: what follows this transform learns of it once.
  local_pos_ = LocalPositionFor(p);
  local_rot_ = glm::normalize(LocalRotationFor(q));
  MarkDirty();
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
  const Vec3 d = target - Position();
  // Closer than 1e-6 units there is no usable direction, so the rotation stays as it is.
  if (glm::dot(d, d) < 1e-12f) return;
  SetRotation(math::LookRotation(d, up));
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

int Transform::SiblingIndex() const {
  if (!parent_) {
    if (const Scene* s = gameObject()->scene()) {
      const auto& r = s->Roots();
      auto it = std::find(r.begin(), r.end(), gameObject());
      return it == r.end() ? 0 : static_cast<int>(it - r.begin());
    }
    return 0;
  }
  const auto& c = parent_->children_;
  return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

// The index counts places after this transform is taken out: index 1 for A in A, B, C gives B, A,
// C. Larger values clamp to the end, which SetAsLastSibling relies on.
void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& c = parent_->children_;
  c.erase(std::find(c.begin(), c.end(), this));
  index = std::clamp(index, 0, static_cast<int>(c.size()));
  c.insert(c.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& c = parent_->children_;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  parent_ = nullptr;
  ++parent_changes_;
}

// A transform counts as its own child, so SetParent also refuses to put one under itself.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) return;  // would make a cycle
  // The world pose must be read before the links change, while the old parents still define it.
  const Vec3 wp = Position();
  const Quat wr = Rotation();
  const Vec3 ws = LossyScale();
  GameObject* go = gameObject();
  SceneManager* sm = World::CurrentOrNull() ? &World::Current().scenes() : nullptr;
  Scene* scene_before = go->scene();
  if (!parent_ && sm) sm->RemoveRoot(go);
  DetachFromParent();
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(this);
    ++parent_changes_;
  } else if (sm) {
    go->scene_ = scene_before;
    sm->AddRoot(go);
  }
  if (worldPositionStays) {
    if (parent_) {
      local_pos_ = Vec3(glm::inverse(parent_->LocalToWorld()) * Vec4(wp, 1));
      local_rot_ = glm::normalize(glm::inverse(parent_->Rotation()) * wr);
      const Vec3 ps = parent_->LossyScale();
      // An axis the parent scales to 0 gets 0 instead of a division by zero; otherwise world 6
      // under parent 2 gives 3.
      local_scale_ = Vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      local_pos_ = wp;
      local_rot_ = wr;
      local_scale_ = ws;
    }
  }
  MarkDirty();
  // A root counts as having an active parent, so only its own state decides.
  const bool parent_active = parent_ ? parent_->gameObject()->activeInHierarchy() : true;
  go->UpdateActiveInHierarchy(parent_active);
}

// Takes the first child that matches each name and never backtracks: if only the second of two
// "Body" children has a "Gun", "Body/Gun" gives nullptr. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const Transform* c : cur->children_)
      if (c->gameObject()->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    // Without this stop, npos + 1 would wrap to 0 and the same part would be looked up again.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

}  // namespace platform
