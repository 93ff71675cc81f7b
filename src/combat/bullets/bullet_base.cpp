/*
 * Flies a bullet as a coroutine and deals its hit when the flight time is up. Both MoveTo
 * overloads pass through StartFlight into Moving, which picks a SetDamage overload by the homing
 * flag, so a subclass changes its hit by overriding SetDamage and leaves the flight alone.
 * Construct has to come before MoveTo, because the flight takes its starting point from the
 * transform. The flight and the release timer hold Refs and test them after each wait, since the
 * bullet may die in between.
 */
#include "combat/bullets/bullet_base.h"

#include <algorithm>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/reactive/streams.h"
#include "platform/services/haptics.h"

namespace game {

using platform::Ref;
using platform::Vec3;

void BulletBase::Fields(platform::FieldTable& t) {
  t.Add("_duration", &BulletBase::_duration)
      .Add("_curve", &BulletBase::_curve)
      .Add("_yOffset", &BulletBase::_yOffset)
      .Add("fx", &BulletBase::fx);
}

void BulletBase::Construct(const Vec3& position, BulletType type, int damage) {
  transform()->SetPosition(position);
  _damage = damage;
  _typeOfBullet = type;
}

void BulletBase::MoveTo(ITakeDamage* target) {
  UnitBase* unit = target ? target->GetUnit() : nullptr;
  // The position taken here is the fallback end if the target dies before the first step. With no
  // unit at all the flight ends where the bullet already stands, and the unit hit still follows.
  StartFlight(Ref<ITakeDamage>(target), true, unit ? unit->transform()->Position() : transform()->Position());
}

void BulletBase::MoveTo(const Vec3& position) { StartFlight({}, false, position); }

void BulletBase::StartFlight(Ref<ITakeDamage> target, bool homing, const Vec3& end) {
  // On the shared runner, tied to nothing: a bullet's flight is never cut short by the one who fired it.
  platform::StartRoutine(Moving(Ref<BulletBase>(this), std::move(target), homing, end));
}

// The parameters are values because the coroutine outlives the call that started it; a reference
// would dangle after the first wait.
platform::Routine BulletBase::Moving(Ref<BulletBase> self, Ref<ITakeDamage> target, bool homing, Vec3 end) {
  platform::NextFrame plug;
  co_await plug;
  // Looked up once per frame: nothing in a step of the flight can destroy the bullet.
  BulletBase* bullet = self.Get();
  if (!bullet) co_return;
  bullet->_flying = true;
  const Vec3 start = bullet->transform()->Position();
  float t = 0;
  // A `_duration` of 0 skips the loop, so nothing is divided by zero and the hit follows at once.
  while (t < bullet->_duration) {
    if (homing)
      if (ITakeDamage* aimed = target.Get())
        if (UnitBase* unit = aimed->GetUnit()) end = unit->transform()->Position();
    const float p = t / bullet->_duration;
    const Vec3 lifted = end + Vec3(0, bullet->_curve.Evaluate(p) * bullet->_yOffset, 0);
    // With `_yOffset` 4 and a curve value of 1 at p = 0.5, the end is lifted by 4 but the bullet
    // only by 2, as half the way is covered.
    bullet->transform()->SetPosition(start + (lifted - start) * std::clamp(p, 0.f, 1.f));
    platform::NextFrame next;
    co_await next;
    bullet = self.Get();
    if (!bullet) co_return;
    t += platform::Time::deltaTime();
  }
  // Cleared before the hit, so code called from SetDamage already sees IsFlying as false.
  bullet->_flying = false;
  if (homing)
    bullet->SetDamage(target.Get());
  else
    bullet->SetDamage(end);
}

void BulletBase::SetDamage(const Vec3&) { platform::Haptics::Heavy(); }

void BulletBase::SetDamage(ITakeDamage* unit) {
  PlayFx();
  if (unit) unit->TakeDamage(_damage);
  ReleaseLater();
  platform::Haptics::Heavy();
}

void BulletBase::PlayFx() {
  if (fx) fx->Play();
}

void BulletBase::Unactive() {
  BulletRemoveEvent.Invoke(this);
  _disposable.Clear();
}

void BulletBase::ReleaseLater() {
  // A bullet whose scene has gone in the meantime is dropped.
  platform::rx::Timer(ReleaseDelay, [self = Ref<BulletBase>(this)] {
    if (self) self->Unactive();
  });
}

// ---- BallisticBullet ----------------------------------------------------------------------------

void BallisticBullet::Fields(platform::FieldTable& t) {
  // This Fields hides the base's static one, so without the explicit call `_duration`, `_curve`
  // and the other shared fields would not be registered.
  BulletBase::Fields(t);
  t.Add("_impulseSource", &BallisticBullet::_impulseSource);
}

void BallisticBullet::SetDamage(const Vec3&) {
  platform::Haptics::Heavy();
  if (_impulseSource) _impulseSource->GenerateImpulse();
}

// ---- GrenadeBullet ------------------------------------------------------------------------------

void GrenadeBullet::Fields(platform::FieldTable& t) {
  BulletBase::Fields(t);
  t.Add("_radius", &GrenadeBullet::_radius)
      .Add("_layerMask", &GrenadeBullet::_layerMask)
      .Add("_impulseSource", &GrenadeBullet::_impulseSource);
}

void GrenadeBullet::SetDamage(const Vec3& position) {
  // Around the aimed point, not where the flight stopped short of it.
  const std::vector<platform::Collider*> hit = platform::Physics::OverlapSphere(position, _radius, _layerMask);
  for (platform::Collider* collider : hit)
    if (auto* taker = collider->GetComponentInParent<ITakeDamage>()) taker->TakeDamage(_damage);
  PlayFx();
  ReleaseLater();
  platform::Haptics::Heavy();
  if (_impulseSource) _impulseSource->GenerateImpulse();
}

CONVOY_COMPONENT(SimpleBullet);
CONVOY_COMPONENT(BallisticBullet);
CONVOY_COMPONENT(GrenadeBullet);

}  // namespace game
