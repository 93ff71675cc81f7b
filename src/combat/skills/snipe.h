// The sniper shot. It switches the view to its scope camera and opens the sniper popup, whose crosshair
// follows `_followPoint`. It collects the living units of `_layerMask` around it once; its aim point (the
// skill's own transform) then glides from one to the next, `_waiting` seconds each, while a ray is cast
// every frame from the scope camera straight ahead. The first tap anywhere fires: the damageable unit the
// ray touches, if any, takes the damage; 0.8 s later the view goes back, the popup closes and the skill
// destroys itself. With nobody in reach it closes at once. It leaves the action bar alone.
//
// Cancelled, with the energy spent, when the truck sets off for the next point before the shot.
#pragma once

#include <array>
#include <vector>

#include "combat/skills/skill.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/core/transform.h"
#include "platform/physics/physics.h"

namespace platform {
class Animation;
class VirtualCamera;
}  // namespace platform

namespace game {

class IUiFactory;
class SnipeSkillPopup;
class UnitBase;

class Snipe final : public Skill {
 public:
  static void Fields(platform::FieldTable& t);
  static constexpr int MaxTargets = 10;

  void Construct() override;
  void OnDisable() override;

  bool IsShot() const { return _isShot; }
  // The targets found at the start, in the order they are visited.
  const std::vector<platform::Ref<UnitBase>>& Units() const { return _units; }
  int CurrentIndex() const { return _currentIndex; }

 private:
  bool CheckAroundArea();
  void StartMove();
  void MoveNext();
  void Moving();
  void Raycasting();
  void Shot();
  void DisableSnipe();

  platform::Ref<platform::Transform> _followPoint;
  platform::Ref<platform::VirtualCamera> _vcam;
  platform::LayerMask _layerMask;
  platform::Ref<platform::Animation> _animation;
  platform::LayerMask _raycastMask;
  float _radius = 0;
  float _speed = 0;
  float _waiting = 0;
  float _offset = 0;
  float _offsetTime = 0;

  IUiFactory* _uiFactory = nullptr;
  platform::Ref<SnipeSkillPopup> _snipePopup;
  std::array<platform::Collider*, MaxTargets> _colliders{};
  std::array<platform::RaycastHit, 1> _raycastHits{};
  std::vector<platform::Ref<UnitBase>> _units;
  int _currentIndex = -1;
  platform::Ray _ray;
  platform::Ref<platform::Transform> _targetUnit;
  platform::Ref<platform::Transform> _transform;
  platform::Subscription _move;
  float _time = 0;
  bool _isShot = false;
};

}  // namespace game
