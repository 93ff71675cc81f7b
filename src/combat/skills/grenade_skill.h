// The grenade strike. While it is armed the action bar is closed and the grenade popup is open; the
// skill's own object is the aim marker, steered over the ground by dragging a finger anywhere on the
// screen (the drag moves the marker, it does not jump under the finger). The fire button sends the
// strike at the marker: with a firing vehicle named on the template, the vehicle (placed 15 units behind
// the strike's starting place and driving up to 6 units behind it) fires a salvo, one barrel after the
// other; without one, a single bullet flies from the camera. The skill then closes, reopens the action
// bar and destroys itself; the vehicle stays where it stopped.
//
// The marker starts on the ground (the first surface of the aim layers under the truck's spawn point),
// so it is seen from the first frame and a fire without a drag strikes where it is shown.
//
// Cancelled, with the energy spent, when the level finishes or the truck sets off for the next point
// before the salvo has been ordered.
#pragma once

#include <vector>

#include "combat/skills/skill.h"
#include "framework/settings/kinds.h"
#include "platform/core/layers.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/core/template.h"
#include "platform/core/transform.h"
#include "platform/reactive/routine.h"

namespace platform {
class Camera;
}

namespace game {

class BulletBase;
class GrenadePopup;
class IBulletFactory;
class IEventBus;
class IUiFactory;
class OverlayPopup;
class AllServices;

// Takes a bullet of the kind from the factory, places it (inactive while it is placed) and returns it,
// ready for MoveTo; nullptr when the factory has none of that kind.
BulletBase* LaunchBullet(IBulletFactory* factory, BulletType type, const platform::Vec3& at, int damage);

// The strike's firing vehicle. It is owned by nobody once its strike is gone and stays in the scene,
// still, until the scene unloads.
class OntosCar final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  // Sets what the shells carry and starts the drive to `toPoint`.
  void Construct(const platform::Vec3& toPoint, int damage, BulletType bulletType, IBulletFactory* bulletFactory);
  // One shell at `position`, off by the same random whole amount (-2 to 1) on x and z.
  void Shot(const platform::Vec3& position);

  int CurrentIndex() const { return _currentIndex; }
  const std::vector<platform::Ref<platform::Transform>>& BulletPoints() const { return _bulletPoints; }

 private:
  BulletBase* CreateBullet();
  static platform::Routine Moving(platform::Ref<OntosCar> self, platform::Vec3 target);
  static platform::Routine Recoil(platform::Ref<OntosCar> self);
  static platform::Routine Shaking(platform::Ref<platform::Transform> muzzle, float offset, float duration);

  float _duration = 0;
  std::vector<platform::Ref<platform::Transform>> _bulletPoints;
  platform::Ref<platform::Transform> _muzzle;
  float _shakeDuration = 0;
  float _offset = 0;
  int _damage = 0;
  BulletType _bulletType = BulletType::Simple;
  IBulletFactory* _bulletFactory = nullptr;
  int _currentIndex = -1;
};

class GrenadeSkill final : public Skill {
 public:
  static void Fields(platform::FieldTable& t);

  void Construct() override;
  void OnDisable() override;

  bool IsShot() const { return _isShot; }
  OntosCar* Car() const { return _ontosCar.Get(); }

 private:
  void OnButtonClick() { Shot(); }
  void Shot();
  void DisableSnipe();
  void OnEnded();
  void StartMove();
  void Moving();
  platform::Vec3 GetDirection();
  void PutOnGround();
  void CreateOntosCar();
  platform::Vec3 MarkerOnScreen() const;

  int _countShots = 0;
  platform::Ref<platform::Transform> _followPoint;
  platform::LayerMask _layerMask;
  BulletType _bulletType = BulletType::Grenade;
  float _z = 0;
  platform::Prefab<OntosCar> _ontosCarTemplate;
  float _speed = 0;

  bool _isShot = false;
  platform::Ref<OntosCar> _ontosCar;
  IUiFactory* _uiFactory = nullptr;
  AllServices* _services = nullptr;
  IBulletFactory* _bulletFactory = nullptr;
  IEventBus* _eventBus = nullptr;
  platform::Ref<platform::Camera> _camera;
  platform::Ref<OverlayPopup> _overlayPopup;
  platform::Ref<GrenadePopup> _popup;
  platform::Subscription _move;
  platform::Vec3 _startPosition{0};
  platform::Vec2 _touchPosition{0};
  platform::Vec3 _currentWorldPosition{0};
  bool _subscribedToEnd = false;
  bool _levelFinished = false;
};

}  // namespace game
