/*
 * Lets the player drag an aim marker and turns the fire button into a salvo from a vehicle or,
 * without one, a single bullet. Construct opens the popup, grounds the marker, spawns the vehicle
 * from that grounded position and starts the per-frame Moving, so its order matters. Shot ends the
 * aiming, puts the shells on timers and schedules DisableSnipe, the common way out that cancelling
 * and disabling also take. Timers and vehicle routines hold Refs, because the skill is gone while
 * the vehicle may still be firing.
 */
#include "combat/skills/grenade_skill.h"

#include <algorithm>

#include "combat/bullets/bullet_base.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/services/all_services.h"
#include "framework/services/later_services.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/reactive/streams.h"
#include "platform/render/camera.h"
#include "platform/services/haptics.h"
#include "ui/overlay_popup.h"
#include "ui/skill_popups.h"
#include "ui/ui_factory.h"

namespace game {

using platform::Ref;
using platform::Vec3;

namespace {
// The vehicle appears this far behind the strike's starting place and drives up to `kDriveTo` behind it.
constexpr float kSpawnBehind = 15.f;
constexpr float kDriveTo = 6.f;
constexpr float kAimDistance = 100.f;
constexpr double kCloseAfterBullet = 0.2;
constexpr double kCloseAfterSalvo = 0.5;
constexpr float kFirstShell = 0.3f;
constexpr float kShellSpacing = 0.5f;
}  // namespace

BulletBase* LaunchBullet(IBulletFactory* factory, BulletType type, const Vec3& at, int damage) {
  BulletBase* bullet = factory ? factory->GetBullet(type) : nullptr;
  if (!bullet) return nullptr;
  // A newly made bullet has not been through the pool's release and may be active. Switching it
  // off first means new and reused bullets alike become active only with their new place, kind and
  // damage set.
  bullet->gameObject()->SetActive(false);
  bullet->Construct(at, type, damage);
  bullet->gameObject()->SetActive(true);
  return bullet;
}

// ---- OntosCar ----

void OntosCar::Fields(platform::FieldTable& t) {
  t.Add("_duration", &OntosCar::_duration)
      .Add("_bulletPoints", &OntosCar::_bulletPoints)
      .Add("_muzzle", &OntosCar::_muzzle)
      .Add("_shakeDuration", &OntosCar::_shakeDuration)
      .Add("_offset", &OntosCar::_offset);
}

void OntosCar::Construct(const Vec3& toPoint, int damage, BulletType bulletType, IBulletFactory* bulletFactory) {
  _damage = damage;
  _bulletType = bulletType;
  _bulletFactory = bulletFactory;
  platform::StartRoutine(Moving(Ref<OntosCar>(this), toPoint));
}

void OntosCar::Shot(const Vec3& position) {
  const float a = static_cast<float>(platform::Rng().Range(-2, 2));
  // The one random amount goes on both axes, so shells scatter along a diagonal: aimed at (10, 0,
  // 5) with a = -2, the shell goes to (8, 0, 3). Without a bullet the recoil and the pulse still
  // play.
  if (BulletBase* bullet = CreateBullet()) bullet->MoveTo(position + Vec3(a, 0, a));
  platform::StartRoutine(Recoil(Ref<OntosCar>(this)));
  platform::Haptics::Medium();
}

BulletBase* OntosCar::CreateBullet() {
  if (_bulletPoints.empty()) return nullptr;
  // The index starts at -1, so the first shot uses barrel 0; with three barrels the order is 0, 1,
  // 2, 0.
  _currentIndex = _currentIndex + 1 >= static_cast<int>(_bulletPoints.size()) ? 0 : _currentIndex + 1;
  const Ref<platform::Transform>& barrel = _bulletPoints[_currentIndex];
  // An empty barrel entry falls back to the vehicle's own position.
  return LaunchBullet(_bulletFactory, _bulletType, barrel ? barrel->Position() : transform()->Position(), _damage);
}

platform::Routine OntosCar::Moving(Ref<OntosCar> self, Vec3 target) {
  const Vec3 start = self->transform()->Position();
  float t = 0;
  while (t < self->_duration) {
    self->transform()->SetPosition(start + (target - start) * std::clamp(t / self->_duration, 0.f, 1.f));
    platform::NextFrame next;
    co_await next;
    if (!self) co_return;
    t += platform::Time::deltaTime();
  }
}

platform::Routine OntosCar::Recoil(Ref<OntosCar> self) {
  platform::NextFrame plug;
  co_await plug;
  if (!self) co_return;
  // Copied before the strokes, so the second one needs nothing from a vehicle that may have died
  // during the first.
  const Ref<platform::Transform> muzzle = self->_muzzle;
  const float offset = self->_offset, duration = self->_shakeDuration;
  // The first stroke pulls the muzzle back along its local z and the second returns it: with
  // `_offset` 0.2 it goes from 1.0 to 0.8 and back to 1.0.
  co_await Shaking(muzzle, -offset, duration);
  co_await Shaking(muzzle, offset, duration);
}

platform::Routine OntosCar::Shaking(Ref<platform::Transform> muzzle, float offset, float duration) {
  if (!muzzle) co_return;
  const Vec3 start = muzzle->LocalPosition();
  const Vec3 end = start + Vec3(0, 0, offset);
  float t = 0;
  while (t < duration) {
    muzzle->SetLocalPosition(start + (end - start) * std::clamp(t / duration, 0.f, 1.f));
    platform::NextFrame next;
    co_await next;
    if (!muzzle) co_return;
    t += platform::Time::deltaTime();
  }
  // The loop stops short of the end by the last frame's share. Setting the end exactly lets the
  // two opposite strokes cancel out; otherwise the muzzle would creep a little with each shot. A
  // zero duration jumps straight here.
  muzzle->SetLocalPosition(end);
}

// ---- GrenadeSkill ----

void GrenadeSkill::Fields(platform::FieldTable& t) {
  Skill::Fields(t);
  t.Add("_countShots", &GrenadeSkill::_countShots)
      .Add("_followPoint", &GrenadeSkill::_followPoint)
      .Add("_layerMask", &GrenadeSkill::_layerMask)
      .Add("_bulletType", &GrenadeSkill::_bulletType)
      .Add("_z", &GrenadeSkill::_z)
      .Add("_ontosCarTemplate", &GrenadeSkill::_ontosCarTemplate)
      .Add("_speed", &GrenadeSkill::_speed);
}

void GrenadeSkill::Construct() {
  _services = &AllServices::Container();
  _bulletFactory = _services->Single<IBulletFactory>();
  _uiFactory = _services->Single<IUiFactory>();
  _camera.Reset(platform::Camera::main());
  _eventBus = _services->Single<IEventBus>();

  if (_eventBus) {
    _eventBus->LevelFinishedEvent().Subscribe<&GrenadeSkill::OnEnded>(this);
    // Tells OnDisable that there is a subscription to undo, and is reset there so it is undone
    // only once.
    _subscribedToEnd = true;
  }

  if (_uiFactory) {
    _overlayPopup.Reset(_uiFactory->GetOverlayPopup());
    _popup.Reset(_uiFactory->GetGrenadePopup());
  }
  if (_overlayPopup) _overlayPopup->ClosePopup();
  if (_popup) {
    _popup->OpenPopup();
    _popup->OnButtonClick.Subscribe<&GrenadeSkill::OnButtonClick>(this);
  }

  PutOnGround();
  CreateOntosCar();
  StartMove();

  // After a salvo is ordered its own timer does the closing, so the message is ignored. The lambda
  // holds a bare `this`, which is why AddTo ties the subscription to this component.
  ReceiveMessage(MessageType::MoveToNextPoint, [this](const UniMessage&) {
    if (!_isShot) DisableSnipe();
  }).AddTo(this);
}

void GrenadeSkill::PutOnGround() {
  // The truck's spawn points ride with its body, which may sit below the ground's surface: the marker
  // would be hidden until the first drag lifted it. Seen from above, it stands where it will strike.
  const Vec3 at = transform()->Position();
  platform::RaycastHit hit;
  // The ray starts 50 units above the marker and runs 100 down, so it finds ground up to 50 units
  // above or below it. On a miss the marker stays where it was.
  if (platform::Physics::Raycast(at + Vec3(0, kAimDistance * 0.5f, 0), Vec3(0, -1, 0), hit, kAimDistance, _layerMask))
    transform()->SetPosition(hit.point);
}

void GrenadeSkill::CreateOntosCar() {
  if (!_ontosCarTemplate) return;
  const Vec3 forward = transform()->Forward();
  // Read once, before any drag: moving the marker later changes where the shells land, not where
  // the vehicle drives.
  const Vec3 position = transform()->Position();
  _ontosCar.Reset(_ontosCarTemplate.Instantiate(position - forward * kSpawnBehind));
  if (!_ontosCar) return;
  _ontosCar->transform()->SetForward(forward);
  _ontosCar->Construct(position - forward * kDriveTo, damage, _bulletType, _bulletFactory);
}

void GrenadeSkill::StartMove() {
  // The callback holds a bare `this`, so `_move` has to be disposed before the skill goes;
  // DisableSnipe does that.
  _move = platform::rx::EveryUpdate([this] { Moving(); });
}

Vec3 GrenadeSkill::MarkerOnScreen() const {
  return _camera ? _camera->WorldToScreenPoint(transform()->Position()) : Vec3(0);
}

void GrenadeSkill::Moving() {
  // The level's camera may change with the scene; a strike outlives no scene, but be safe.
  if (!_camera) _camera.Reset(platform::Camera::main());
  if (!_camera) return;
  const platform::Input& finger = platform::Input::Current();
  // A press records where both marker and finger are on the screen, so the drag that follows is
  // measured from there.
  if (finger.GetPointerDown()) {
    _startPosition = MarkerOnScreen();
    _touchPosition = finger.PointerPosition();
  }
  if (finger.GetPointerUp()) {
    _startPosition = MarkerOnScreen();
    return;
  }
  if (!finger.GetPointer()) return;
  const Vec3 dir = GetDirection();
  platform::RaycastHit hit;
  // A ray that meets no aim layer within kAimDistance leaves the marker in place, for example when
  // the finger points at the sky.
  if (!platform::Physics::Raycast(_camera->transform()->Position(), dir, hit, kAimDistance, _layerMask)) return;
  const Vec3 current = transform()->Position();
  // Covers a share of the remaining distance each frame: `_speed` 5 at 0.02 s gives a tenth. The
  // clamp stops a long frame from overshooting; at 0.3 s the share would be 1.5.
  transform()->SetPosition(current + (hit.point - current) * std::clamp(_speed * platform::Time::deltaTime(), 0.f, 1.f));
}

Vec3 GrenadeSkill::GetDirection() {
  const platform::Vec2 f = platform::Input::Current().PointerPosition();
  // Moves the marker's recorded screen position by the finger's travel. With the marker at (400,
  // 300), a press at (900, 100) and the finger now at (950, 120), the point is (450, 320) at depth
  // `_z`.
  const Vec3 s(f.x - _touchPosition.x + _startPosition.x, f.y - _touchPosition.y + _startPosition.y, _z);
  _currentWorldPosition = _camera->ScreenToWorldPoint(s);
  return _currentWorldPosition - _camera->transform()->Position();
}

void GrenadeSkill::Shot() {
  // Copied here because the marker is destroyed before the later shells are fired.
  const Vec3 p = transform()->Position();
  const Ref<GrenadeSkill> self(this);
  auto close = [self] {
    if (self) self->DisableSnipe();
  };
  // Unsubscribed at once, since the popup stays open until the strike closes and a second press
  // would fire again.
  if (_popup) _popup->OnButtonClick.Unsubscribe<&GrenadeSkill::OnButtonClick>(this);
  _move.Dispose();
  if (!_ontosCar) {
    const Vec3 from = _camera ? _camera->transform()->Position() : p;
    if (BulletBase* bullet = LaunchBullet(_bulletFactory, _bulletType, from, damage)) bullet->MoveTo(p);
    // `_isShot` stays false on this path, so a level end before the timer closes the strike
    // straight away; the timer then finds its Ref empty.
    platform::rx::Timer(kCloseAfterBullet, close);
    platform::Haptics::Medium();
    return;
  }
  // From here OnEnded and the next-point message leave the closing to the timer below.
  _isShot = true;
  platform::rx::Timer(kCloseAfterSalvo, close);
  // The shells belong to the vehicle: they go on firing after the strike has closed.
  float delay = kFirstShell;
  // Three shots fire at 0.3, 0.8 and 1.3 s, while the strike closes at 0.5 s, after the first.
  for (int i = 0; i < _countShots; ++i, delay += kShellSpacing) {
    platform::rx::Timer(delay, [car = _ontosCar, p] {
      if (car) car->Shot(p);
    });
  }
}

void GrenadeSkill::OnEnded() {
  // The bar has closed for the level's end; a strike that closes after it must not bring it back.
  _levelFinished = true;
  if (!_isShot) DisableSnipe();
}

// This can run twice for one strike, as OnDisable calls it too, so each step has to bear a repeat.
// The IsDestroying test keeps Destroy from being requested again.
void GrenadeSkill::DisableSnipe() {
  _move.Dispose();
  if (_overlayPopup && !_levelFinished) _overlayPopup->OpenPopup();
  if (_popup) {
    _popup->ClosePopup();
    _popup->OnButtonClick.Unsubscribe<&GrenadeSkill::OnButtonClick>(this);
  }
  if (!gameObject()->IsDestroying()) platform::Destroy(gameObject());
}

void GrenadeSkill::OnDisable() {
  // Also covers a strike switched off by something other than its own closing, which would
  // otherwise leave the grenade popup open.
  DisableSnipe();
  if (_subscribedToEnd && _eventBus) {
    _eventBus->LevelFinishedEvent().Unsubscribe<&GrenadeSkill::OnEnded>(this);
    _subscribedToEnd = false;
  }
}

CONVOY_COMPONENT(GrenadeSkill);
CONVOY_COMPONENT(OntosCar);

}  // namespace game
