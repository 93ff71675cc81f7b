// A hostage cage on a level. Until it is opened its material's glow pulses (a triangle wave between
// _min and _max), and its arrow and particle effect mark it. The first tap opens it: veteran cards for
// the player, a card icon flying from the cage to the counter, and the hostage inside runs off.
#pragma once

#include "platform/animation/animation.h"
#include "platform/animation/particles.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/render/renderer.h"

namespace game {

class AIHostage;
class IGameVariables;
class IPoolUI;

class Cage final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr const char* _emissionKey = "_Emission";

  // One pulse step.
  void Blink();
  bool IsOpened() const { return _isOpened; }

  void Start() override;
  void OnTap() override;
  void OnDestroy() override;

 private:
  platform::Ref<AIHostage> _ai;
  int _cards = 1;
  platform::Ref<platform::ParticleSystem> _fx;
  platform::Ref<platform::GameObject> _arrow;
  platform::Material* _material = nullptr;
  float _blinkFreq = 1.f;
  platform::Color _min = platform::Color::Black();
  platform::Color _max = platform::Color::White();
  float _time = 0;
  platform::Ref<platform::Animation> _animation;
  IGameVariables* _gameVariables = nullptr;
  IPoolUI* _pool = nullptr;
  platform::Subscription _blink;
  bool _isOpened = false;
};

}  // namespace game
