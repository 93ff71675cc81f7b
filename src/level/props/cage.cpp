/*
 * Runs a glow pulse on every update from Start until the first tap or the cage's destruction. The
 * tap pays out the cards, sets off the opening effects and stops the pulse for good; the opened
 * flag makes later taps do nothing.
 */
#include "level/props/cage.h"

#include <algorithm>
#include <cmath>

#include "combat/ai/ai_hostage.h"
#include "framework/progress/cards.h"
#include "framework/progress/game_variables.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/reactive/streams.h"
#include "ui/move_icon.h"

namespace game {

void Cage::Fields(platform::FieldTable& t) {
  t.Add("_ai", &Cage::_ai)
      .Add("_cards", &Cage::_cards)
      .Add("_fx", &Cage::_fx)
      .Add("_arrow", &Cage::_arrow)
      .Add("_material", &Cage::_material)
      .Add("_blinkFreq", &Cage::_blinkFreq)
      .Add("_min", &Cage::_min)
      .Add("_max", &Cage::_max);
}

void Cage::Start() {
  // A top-level object of the scene from now on, where it stands.
  transform()->SetParent(nullptr, true);
  _animation.Reset(gameObject()->GetComponent<platform::Animation>());
  auto& services = AllServices::Container();
  _gameVariables = services.Single<IGameVariables>();
  _pool = services.Single<IPoolUI>();
  // The callback holds a bare pointer to the cage, so both OnTap and OnDestroy end it by hand.
  _blink = platform::rx::EveryUpdate([this] { Blink(); });
}

void Cage::Blink() {
  _time += platform::Time::deltaTime();
  // One pulse lasts 2 / _blinkFreq seconds. At frequency 1, r runs from 0 to 2 and p is 0.5 at 0.5
  // s, 1 at 1 s, 0.5 at 1.5 s and 0 again at 2 s.
  const float t = _time * _blinkFreq;
  const float r = std::clamp(t - 2.f * std::floor(t / 2.f), 0.f, 2.f);
  const float p = std::clamp(1.f - std::abs(r - 1.f), 0.f, 1.f);
  const auto mix = [p](float a, float b) { return a + (b - a) * p; };
  if (_material)
    _material->SetColor(_emissionKey, {mix(_min.r, _max.r), mix(_min.g, _max.g), mix(_min.b, _max.b), mix(_min.a, _max.a)});
}

void Cage::OnTap() {
  if (_isOpened) return;
  if (_gameVariables) _gameVariables->AddCards(CardVeteran(_cards));
  _isOpened = true;
  if (_animation) _animation->Play("OpenCage");
  if (_pool)
    if (MoveIcon* icon = _pool->GetCard()) icon->SetPositionAndStartMove(transform()->Position());
  if (_ai) _ai->StartMove();
  if (_fx) _fx->Stop();
  if (_arrow) _arrow->SetActive(false);
  // Ended before the colour is set, or the next pulse step would overwrite the resting colour.
  _blink.Dispose();
  if (_material) _material->SetColor(_emissionKey, _min);
}

void Cage::OnDestroy() { _blink.Dispose(); }

CONVOY_COMPONENT(Cage);

}  // namespace game
