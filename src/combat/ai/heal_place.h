// The medic's heal zone: while a heal period runs it plays its effect and, every `_healCooldown`
// seconds of physics time, adds `_healPower` x maxHP to the observable hit points of every live unit
// (never the truck) whose collider lies in the sphere on `_layerMask`. Time gathered toward a tick
// carries over from one heal period into the next. The query writes into a 10-slot buffer.
#pragma once

#include <array>

#include "platform/animation/particles.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/layers.h"
#include "platform/core/subscription.h"

namespace platform {
class Collider;
}

namespace game {

class HealPlace final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr int BufferSize = 10;

  void StartHealing();
  void StopHealing();
  // One physics step of a heal period.
  void Healing();
  // One heal pass over the units in the zone.
  void OverlapUnits();
  bool IsHealing() const { return _disposobles.Count() > 0; }

  void OnDestroy() override { _disposobles.Clear(); }

 private:
  platform::Ref<platform::ParticleSystem> _fx;
  platform::LayerMask _layerMask;
  float _radius = 3.f;
  float _healCooldown = 1.f;
  float _healPower = 0.1f;
  std::array<platform::Collider*, BufferSize> _colliders{};
  platform::SubscriptionBag _disposobles;
  float _tmpTime = 0;
};

}  // namespace game
