/*
 * Applies randomly offset explosion forces for derived components, which do their own setup in
 * Initialize and call Explosion when they want a blast.
 */
#include "level/truck/explosion_object.h"

#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/types.h"

namespace game {

void ExplosionObject::Fields(platform::FieldTable& t) {
  t.Add("_rb", &ExplosionObject::_rb)
      .Add("_radius", &ExplosionObject::_radius)
      .Add("_up", &ExplosionObject::_up)
      .Add("_maxRandomDistance", &ExplosionObject::_maxRandomDistance)
      .Add("_forceMode", &ExplosionObject::_forceMode);
}

void ExplosionObject::Awake() {
  // Must precede Initialize: a derived class may blast from inside it, and Explosion does nothing
  // without this reference.
  _transform.Reset(transform());
  Initialize();
}

void ExplosionObject::Explosion(float explosion) {
  // Two draws, x first: a seeded run pushes the same way every time.
  const float rx = platform::Rng().Range(-_maxRandomDistance, _maxRandomDistance);
  const float rz = platform::Rng().Range(-_maxRandomDistance, _maxRandomDistance);
  // Tested after the draws, so a missing body still uses up two random numbers.
  if (!_rb || !_transform) return;
  const platform::Vec3 p = _transform->Position();
  _rb->AddExplosionForce(explosion, {p.x + rx, p.y, p.z + rz}, _radius, _up, _forceMode);
}

}  // namespace game
