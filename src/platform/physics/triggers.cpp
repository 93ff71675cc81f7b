// Trigger enter / exit per collider pair, and the streams over them.
#include <algorithm>
#include <memory>

#include "platform/core/types.h"
#include "platform/physics/internal.h"
#include "platform/physics/trigger_events.h"

namespace platform {

using namespace physics_detail;

// Rebuilds the set of touching pairs from scratch, compares it with the set kept from the last
// call, and reports only the differences. Pairs that are gone go out as exits, together with those
// queued in pending_exits, before the new ones go out as enters; a pair found both times is
// silent. Handlers run only at the end, through Deliver, once the new set is stored.
void PhysicsModule::Impl::Triggers() {
  current.clear();
  // What the triggers find is read from the query copies.
  if (!triggers.empty()) SyncStale();
  for (size_t i = 0; i < triggers.size(); ++i) {
    ColliderState& t = *triggers[i];
    if (SelfOrAncestorDestroying(t.owner)) continue;
    btVector3 min, max;
    t.shape->getAabb(t.object.getWorldTransform(), min, max);
    Candidates(min, max, layers::CollisionMask(t.owner->gameObject()->layer()));
    const uint64_t tid = t.owner->Id();
    for (ColliderState* c : candidates) {
      if (c == &t || SelfOrAncestorDestroying(c->owner)) continue;
      // With triggers 3 and 8 touching, the pass for 3 records (3, 8) and the pass for 8 skips 3,
      // so the pair is not listed twice.
      if (c->trigger && c->owner->Id() < tid) continue;  // the pair is found from the other trigger
      if (c->body && c->body == t.body) continue;         // parts of one body do not trigger each other
      if (!c->body && !t.body) continue;                  // something has to be a body
      if (!layers::Collide(t.owner->gameObject()->layer(), c->owner->gameObject()->layer())) continue;
      if (!Touch(t, *c)) continue;
      Pair p;
      p.first_id = tid;
      p.second_id = c->owner->Id();
      p.first.Reset(t.owner);
      p.second.Reset(c->owner);
      current.push_back(std::move(p));
    }
  }
  // The merge below needs both lists in the same order; pairs is an earlier current, sorted here.
  std::sort(current.begin(), current.end());

  exits.clear();
  exits.swap(pending_exits);
  std::vector<Pair> enters;
  size_t i = 0, j = 0;
  // With A < B < C, pairs {A, B} and current {B, C}: A becomes an exit, B is stepped over, C
  // becomes an enter.
  while (i < pairs.size() || j < current.size()) {
    if (j == current.size() || (i < pairs.size() && pairs[i] < current[j])) {
      exits.push_back(pairs[i++]);
    } else if (i == pairs.size() || current[j] < pairs[i]) {
      enters.push_back(current[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  // Stored before any handler runs, so the next comparison starts from this result whatever the
  // handlers do.
  pairs.swap(current);

  auto send = [](const Pair& p, void (*fn)(Component*, Collider*)) {
    if (Collider* a = p.first.Get(); a && p.second) Deliver(a, p.second.Get(), fn);
    if (Collider* b = p.second.Get(); b && p.first) Deliver(b, p.first.Get(), fn);
  };
  // Queued exits sit ahead of the merged ones; sorting makes the delivery order depend on the
  // pairs alone.
  std::sort(exits.begin(), exits.end());
  for (const Pair& p : exits) send(p, [](Component* c, Collider* o) { c->OnTriggerExit(o); });
  for (const Pair& p : enters) send(p, [](Component* c, Collider* o) { c->OnTriggerEnter(o); });
}

void PhysicsModule::Impl::Deliver(Collider* self, Collider* other, void (*fn)(Component*, Collider*)) {
  Ref<Collider> keep_other(other);
  GameObject* targets[2] = {self->gameObject(), nullptr};
  // The body's object is added only when it differs, or its components would hear the event twice.
  if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
  Ref<GameObject> refs[2] = {Ref<GameObject>(targets[0]), Ref<GameObject>(targets[1])};
  std::vector<Ref<Component>> comps;
  for (auto& go_ref : refs) {
    GameObject* go = go_ref.Get();
    if (!go || !go->activeInHierarchy()) continue;
    comps.clear();
    // Handlers may add or destroy components, so the loop runs over a copy of weak references, and
    // each is checked again right before its call.
    for (const auto& c : go->Components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
      Component* c = r.Get();
      if (!c || !c->isActiveAndEnabled() || !c->IsAwake()) continue;
      if (other && !keep_other) return;  // the other side died in a handler
      fn(c, other);
    }
  }
}

// ---- streams ----------------------------------------------------------------------------------

namespace {
// Hidden component that turns the callbacks into streams for its object.
class TriggerRelay final : public Component {
 public:
  struct Entry : SubscriptionState {
    std::function<void(Collider*)> fn;
  };
  std::vector<std::shared_ptr<Entry>> enter, exit;

  void OnTriggerEnter(Collider* other) override { Raise(enter, other); }
  void OnTriggerExit(Collider* other) override { Raise(exit, other); }

 private:
  // Disposed entries are dropped here, not at the moment of disposal. The copy keeps each callback
  // alive while it runs and leaves the list free to change: a subscription added by a handler
  // waits for the next raise.
  static void Raise(std::vector<std::shared_ptr<Entry>>& list, Collider* other) {
    std::erase_if(list, [](const auto& e) { return e->disposed; });
    const auto snapshot = list;
    for (const auto& e : snapshot)
      if (!e->disposed) e->fn(other);
  }
};

// All streams of one object share a single relay, made on the first subscription. A null object or
// an empty callback gives an empty Subscription.
Subscription Listen(GameObject* go, std::function<void(Collider*)> fn, bool enter) {
  if (!go || !fn) return {};
  TriggerRelay* relay = go->GetComponent<TriggerRelay>();
  if (!relay) relay = go->AddComponent<TriggerRelay>();
  auto e = std::make_shared<TriggerRelay::Entry>();
  e->fn = std::move(fn);
  (enter ? relay->enter : relay->exit).push_back(e);
  return Subscription(e);
}
}  // namespace

Subscription rx::OnTriggerEnter(GameObject* go, std::function<void(Collider*)> fn) { return Listen(go, std::move(fn), true); }
Subscription rx::OnTriggerExit(GameObject* go, std::function<void(Collider*)> fn) { return Listen(go, std::move(fn), false); }

}  // namespace platform
