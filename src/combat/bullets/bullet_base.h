// Bullets. Whoever takes one places it with Construct and sends it off with MoveTo: toward a unit,
// which it follows, or toward a fixed point. A flight starts one frame after MoveTo and lasts
// `_duration` seconds of frame time; at progress p the bullet stands at
//   start + (end + (0, _curve(p) * _yOffset, 0) - start) * p
// so the lift at p is _curve(p) * _yOffset * p, and the last step leaves it short of the end by the
// share of the last frame (the flight never reaches p = 1). The end of a homing flight is the unit's
// position read again every step. A flight moves the bullet only; it never turns it.
//
// At the end comes the hit:
//   unit hit (every kind): the hit effect, the damage, a heavy pulse, and 1.0 s later the bullet asks to
//     be released (BulletRemoveEvent), which the factory answers by putting it back into its pool;
//   point hit: SimpleBullet a heavy pulse only; BallisticBullet a heavy pulse and a camera impulse;
//     GrenadeBullet damage to every collider of its layers in `_radius` around the aimed point (once per
//     collider, so a unit with two colliders in the sphere is hit twice), the effect, the release 1.0 s
//     later, a heavy pulse and the impulse if it has one.
// A plain or ballistic bullet sent to a point is never released: it stays where it landed until the
// scene unloads, and its pool makes a new one.
//
// A homing flight whose unit is gone before it lands ends at the unit's last position with the unit hit
// minus the damage (effect, pulse, release), so the bullet still goes back to its pool. A flight or a
// release whose bullet has died (its scene unloaded) does nothing.
#pragma once

#include "combat/units/unit_base.h"
#include "framework/settings/kinds.h"
#include "platform/animation/curve.h"
#include "platform/animation/particles.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/reactive/event.h"
#include "platform/reactive/routine.h"
#include "platform/render/camera.h"

namespace game {

class BulletBase : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  // Seconds a bullet lingers after a unit hit or a grenade hit before it asks to be released.
  static constexpr float ReleaseDelay = 1.0f;

  // Raised with the bullet when it asks to be released; the factory is its only subscriber.
  platform::Event<BulletBase*> BulletRemoveEvent;

  void Awake() override { Initialize(); }

  // Places the bullet and sets its damage and the kind it counts as (the pool it returns to).
  void Construct(const platform::Vec3& position, BulletType type, int damage);
  // A homing flight to the unit, then the unit hit.
  virtual void MoveTo(ITakeDamage* target);
  // A flight to a fixed world point, then the point hit.
  virtual void MoveTo(const platform::Vec3& position);

  BulletType TypeOfBullet() const { return _typeOfBullet; }
  int Damage() const { return _damage; }
  float Duration() const { return _duration; }
  // Between the frame after MoveTo and the hit.
  bool IsFlying() const { return _flying; }

 protected:
  virtual void Initialize() = 0;
  // The point hit.
  virtual void SetDamage(const platform::Vec3& position);
  // The unit hit; `unit` is nullptr when the unit went away during the flight.
  virtual void SetDamage(ITakeDamage* unit);

  // Asks to be released now: raises BulletRemoveEvent and clears the bag.
  void Unactive();
  // Asks to be released ReleaseDelay seconds from now (the bullet lingers in place with its effect).
  void ReleaseLater();
  void PlayFx();

  float _duration = 0;
  platform::AnimationCurve _curve;
  float _yOffset = 0;
  platform::Ref<platform::ParticleSystem> fx;
  int _damage = 0;
  platform::SubscriptionBag _disposable;

 private:
  // One flight: Plug (a frame), then the steps, then the hit.
  static platform::Routine Moving(platform::Ref<BulletBase> self, platform::Ref<ITakeDamage> target, bool homing,
                                  platform::Vec3 end);
  void StartFlight(platform::Ref<ITakeDamage> target, bool homing, const platform::Vec3& end);

  BulletType _typeOfBullet = BulletType::Simple;
  bool _flying = false;
};

// No behaviour of its own: homing hits damage, point hits only pulse.
class SimpleBullet final : public BulletBase {
 protected:
  void Initialize() override {}
};

// A point hit shakes the camera.
class BallisticBullet final : public BulletBase {
 public:
  static void Fields(platform::FieldTable& t);

 protected:
  void Initialize() override {}
  using BulletBase::SetDamage;
  void SetDamage(const platform::Vec3& position) override;

 private:
  platform::Ref<platform::ImpulseSource> _impulseSource;
};

// A point hit damages everything of its layers around the aimed point.
class GrenadeBullet final : public BulletBase {
 public:
  static void Fields(platform::FieldTable& t);

 protected:
  void Initialize() override {}
  using BulletBase::SetDamage;
  void SetDamage(const platform::Vec3& position) override;

 private:
  float _radius = 0;
  platform::LayerMask _layerMask;
  platform::Ref<platform::ImpulseSource> _impulseSource;
  // Colour of the editor's wire sphere of `_radius`; the game never draws it.
  platform::Color _color{1.f, 235.f / 255.f, 4.f / 255.f, 1.f};
};

}  // namespace game
