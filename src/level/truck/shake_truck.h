// Shakes the truck's body: a road shake at a fixed period while it drives, a hit shake whenever its
// hit points change while it lives, and at its death a big blast with smoke, parts switched off,
// gravity on the body and a camera shake. It only watches the truck; nothing calls into it.
// Developer key: E plays the death blast and smoke on a living truck (nothing else of the death).
#pragma once

#include <vector>

#include "level/truck/explosion_object.h"
#include "platform/animation/particles.h"
#include "platform/core/subscription.h"
#include "platform/render/camera.h"

namespace game {

class TruckMover;
class UnitBase;

class ShakeTruck final : public ExplosionObject {
 public:
  static void Fields(platform::FieldTable& t);

  void OnDisable() override;

 protected:
  void Initialize() override;

 private:
  void StartShake();
  void StopShake();
  void DestroyTheUnit();

  platform::Ref<TruckMover> _mover;
  platform::Ref<UnitBase> _unit;
  float _obstacleShake = 0;
  float _dieShake = 0;
  float _damageShake = 0;
  float _delayObstacleShake = 1.f;
  platform::Ref<platform::ParticleSystem> _fx;
  std::vector<platform::Ref<platform::GameObject>> _disableObjects;
  platform::Ref<platform::ImpulseSource> _impulse;
  platform::Subscription _shaking;
};

}  // namespace game
