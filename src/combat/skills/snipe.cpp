/*
 * Runs the whole shot on one per-frame subscription, _move: StartMove opens it, Moving glides the
 * aim point and then casts the ray, and Shot disposes it, so a second tap cannot fire. Construct
 * has to run first, because it fills _transform and _units, which the later steps use without a
 * check. An empty search, a cancel, the end of the shot and a disable all leave through
 * DisableSnipe.
 */
#include "combat/skills/snipe.h"

#include <algorithm>

#include "combat/units/unit_base.h"
#include "framework/events/uni_message.h"
#include "framework/services/all_services.h"
#include "platform/animation/animation.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/reactive/streams.h"
#include "platform/render/camera.h"
#include "platform/services/haptics.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

namespace game {

using platform::Vec3;

namespace {
constexpr float kRayLength = 100.f;
constexpr double kCloseAfterShot = 0.8;
}  // namespace

void Snipe::Fields(platform::FieldTable& t) {
  Skill::Fields(t);
  t.Add("_followPoint", &Snipe::_followPoint)
      .Add("_vcam", &Snipe::_vcam)
      .Add("_layerMask", &Snipe::_layerMask)
      .Add("_animation", &Snipe::_animation)
      .Add("_raycastMask", &Snipe::_raycastMask)
      .Add("_radius", &Snipe::_radius)
      .Add("_speed", &Snipe::_speed)
      .Add("_waiting", &Snipe::_waiting)
      .Add("_offset", &Snipe::_offset)
      .Add("_offsetTime", &Snipe::_offsetTime);
}

void Snipe::Construct() {
  _units.reserve(MaxTargets);
  _uiFactory = AllServices::Container().Single<IUiFactory>();
  if (_uiFactory) _snipePopup.Reset(_uiFactory->GetSnipePopup());
  if (_snipePopup) _snipePopup->SetTarget(_followPoint.Get());
  if (_vcam) _vcam->SetEnabled(true);
  if (!_transform) _transform.Reset(transform());
  _currentIndex = -1;
  // The scope camera is already on, so an empty search has to go through DisableSnipe to switch it
  // off. Returning before StartMove also keeps MoveNext from indexing an empty _units.
  if (!CheckAroundArea()) {
    DisableSnipe();
    return;
  }
  StartMove();
  ReceiveMessage(MessageType::MoveToNextPoint, [this](const UniMessage&) {
    // Once the shot is fired, the timer started in Shot closes the skill, so a departure no longer
    // cuts it short.
    if (!_isShot) DisableSnipe();
  }).AddTo(this);
}

bool Snipe::CheckAroundArea() {
  // The result array holds MaxTargets colliders, so at most 10 are looked at, counted before the
  // dead and those without a unit are dropped.
  const int n = platform::Physics::OverlapSphere(_transform->Position(), _radius, _colliders, _layerMask);
  _units.clear();
  for (int i = 0; i < n; ++i) {
    UnitBase* unit = _colliders[i] ? _colliders[i]->GetComponentInParent<UnitBase>() : nullptr;
    if (!unit || unit->IsDie().Value()) continue;
    _units.emplace_back(unit);
  }
  return !_units.empty();
}

void Snipe::StartMove() {
  if (_snipePopup) _snipePopup->OpenPopup();
  MoveNext();
  _time = 0;
  _move = platform::rx::EveryUpdate([this] { Moving(); });
}

void Snipe::MoveNext() {
  // Wraps after the last unit: with three units the index runs 0, 1, 2, 0. The -1 set in Construct
  // makes the first call pick 0.
  _currentIndex = _currentIndex + 1 >= static_cast<int>(_units.size()) ? 0 : _currentIndex + 1;
  // A unit whose object is gone leaves the aim point where it is.
  const platform::Ref<UnitBase>& unit = _units[_currentIndex];
  _targetUnit.Reset(unit ? unit->DamagePoint() : nullptr);
}

void Snipe::Moving() {
  const float dt = platform::Time::deltaTime();
  if (_targetUnit) {
    const Vec3 current = _transform->Position();
    // Covers the share _speed * dt of the way that is left, so the glide slows near the target:
    // _speed 5 and a 0.02 s frame give a tenth. The clamp to 1 keeps a long frame from
    // overshooting.
    _transform->SetPosition(current + (_targetUnit->Position() - current) * std::clamp(_speed * dt, 0.f, 1.f));
  }
  _time += dt;
  if (_time > _waiting) {
    _time = 0;
    MoveNext();
  }
  Raycasting();
}

void Snipe::Raycasting() {
  platform::Transform* scope = _vcam ? _vcam->transform() : _transform.Get();
  _ray = platform::Ray{scope->Position(), scope->Forward()};
  const int n = platform::Physics::RaycastAll(_ray, _raycastHits, kRayLength, _raycastMask);
  if (!platform::Input::Current().GetPointerDown()) return;
  if (n > 0 && _raycastHits[0].collider)
    if (ITakeDamage* target = _raycastHits[0].collider->GetComponentInParent<ITakeDamage>()) target->TakeDamage(damage);
  Shot();
}

void Snipe::Shot() {
  _move.Dispose();
  if (_animation) _animation->Play("Shot");
  _isShot = true;
  // The object may be destroyed before the delay is over, so the callback holds a Ref and tests it
  // instead of using a bare this.
  platform::rx::Timer(kCloseAfterShot, [self = platform::Ref<Snipe>(this)] {
    if (self) self->DisableSnipe();
  });
  platform::Haptics::Medium();
}

void Snipe::DisableSnipe() {
  _move.Dispose();
  if (_vcam) _vcam->SetEnabled(false);
  if (_snipePopup) _snipePopup->ClosePopup();
  // Destroying the object disables this component, which leads back here through OnDisable; the
  // check keeps Destroy from being asked for again.
  if (!gameObject()->IsDestroying()) platform::Destroy(gameObject());
}

void Snipe::OnDisable() { DisableSnipe(); }

CONVOY_COMPONENT(Snipe);

}  // namespace game
