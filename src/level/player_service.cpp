/*
 * Turns messages and game events into a moving truck, squads, skills and a tank. A squad order
 * runs through a limit check, payment and a series of timers; each timer takes one unit from the
 * factory, places it at the truck and adds it to the squad. The way back is driven by deaths: a
 * unit's watch removes it from its squad, and a squad that empties raises its clear event, which
 * takes it off the service's list and frees a slot. Initialize supplies the truck that the other
 * steps place things at, and the attack flag is shared by whatever is deployed.
 */
#include "level/player_service.h"

#include "combat/skills/skill.h"
#include "combat/units/movable.h"
#include "combat/units/unit_kinds.h"
#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/progress/game_variables.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/settings/game_settings.h"
#include "framework/settings/property_settings.h"
#include "level/track/trail_follower.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/navigation/navigation.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/streams.h"
#include "platform/render/camera.h"

namespace game {

using platform::Ref;

// ---- Squad --------------------------------------------------------------------------------------

void PlayerService::Squad::AddUnit(UnitBase* unit) {
  // Filed before the watch is set, so a death reported through the watch finds the unit in the
  // list.
  _units.emplace_back(unit);
  // Weak: a dropped squad does not live on in its watches.
  platform::rx::WatchValue<bool>(unit->IsDie(), [weak = weak_from_this(), unit](const bool& dead) {
    if (auto self = weak.lock(); self && dead) self->Remove(unit);
  }, unit).AddTo(_disposables);
}

// Runs from a unit's death watch. Until the list is empty it just shrinks the squad; the last
// removal also ends the squad.
void PlayerService::Squad::Remove(UnitBase* unit) {
  // Entries whose unit no longer exists go out too: of four units with two already destroyed and
  // one dying now, one is left, and the squad stays.
  std::erase_if(_units, [unit](const Ref<UnitBase>& u) { return !u || u == unit; });
  if (!_units.empty()) return;
  auto keep = shared_from_this();  // a clear handler drops the squad from its list
  OnClearEvent.Invoke(this);
  // Touches a member after the handlers have run, so the squad must still be alive here even if
  // its list has let go of it.
  _disposables.Clear();
}

// ---- the service --------------------------------------------------------------------------------

PlayerService::PlayerService(IAssetProvider* assetProvider, IEventBus* eventBus, GameSettings* gameSettings,
                             ISoldierFactory* soldierFactory, IGameVariables* gameVariables)
    : _gameSettings(gameSettings),
      _eventBus(eventBus),
      _soldierFactory(soldierFactory),
      _gameVariables(gameVariables),
      _assetProvider(assetProvider),
      _tank(std::make_shared<Squad>()) {
  // Without a truck no level can be played: stop at start-up, naming the file.
  const platform::Template* truck = _gameSettings->TruckTemplate().Get();
  // Initialize uses the TruckUnit of the spawned object without testing it, and this check on the
  // template's root is what allows that.
  if (!truck || !truck->RootHas([](const platform::Object* o) { return dynamic_cast<const TruckUnit*>(o) != nullptr; }))
    throw platform::DataError(platform::Resources::FileOf(AssetPath::GameSettingsPath) +
                              ": /_truckTemplate: needs a template with a TruckUnit on its root");
  _soldierSettings = assetProvider->GetAllDataAssets<UnitSettings>(AssetPath::SoldiersPath);
  _supportSettings = assetProvider->GetAllDataAssets<UnitSettings>(AssetPath::SupportsPath);
  _skillSettings = assetProvider->GetAllDataAssets<SkillSettings>(AssetPath::SkillsPath);
  _ultimateSetting = assetProvider->GetDataAsset<UltimateSettings>(AssetPath::UltimatePath);
  // Comes last, so that no order reaches a handler before the settings it searches are loaded.
  Subscribes();
}

void PlayerService::Subscribes() {
  ReceiveMessage(MessageType::CreateSupports, [this](const UniMessage& m) { CreateSupport(m); }).AddTo(_disposables);
  ReceiveMessage(MessageType::CreateSkills, [this](const UniMessage& m) { FindAndCreateSkill(m); }).AddTo(_disposables);
  ReceiveMessage(MessageType::CreateUltimate, [this](const UniMessage&) { CreateUltimate(); }).AddTo(_disposables);
  // A cleared point takes the same path as the start of play, including the pause and the test for
  // a dead truck.
  ReceiveMessage(MessageType::PointClear, [this](const UniMessage&) { MoveToNextPoint(); }).AddTo(_disposables);
  // Changes the flag for later deployments; units already out keep the value they were given.
  ReceiveMessage(MessageType::EnterToPoint, [this](const UniMessage&) { _canAttack = true; }).AddTo(_disposables);
  ReceiveMessage(MessageType::ExitFromPoint, [this](const UniMessage&) { _canAttack = false; }).AddTo(_disposables);
  _eventBus->GamePlayStartEvent().Subscribe<&PlayerService::OnGamePlayStartEvent>(this);
}

game::TrailFollower* PlayerService::TrailFollower() const { return _follower.Get(); }
TruckUnit* PlayerService::Truck() const { return _truck.Get(); }

// Prepares the truck but does not set it moving: StartMove comes later, from the timer in
// MoveToNextPoint. Without a follower the truck stays where its template puts it and gets no
// target.
void PlayerService::Initialize(game::TrailFollower* follower, platform::VirtualCamera* camera) {
  _canAttack = false;  // a level lost at a point does not hand its fight to the next one
  _follower.Reset(follower);
  platform::GameObject* go = _assetProvider->Instantiate(*_gameSettings->TruckTemplate().Get());
  auto* truck = go->GetComponent<TruckUnit>();
  _truck.Reset(truck);
  // Placed on the leader before it is told to follow, so it does not have to cross the level to
  // reach its starting place.
  if (follower) go->transform()->SetPositionAndRotation(follower->transform()->Position(), follower->transform()->Rotation());
  auto* mover = go->GetComponent<IMovable>();
  // Kept beside the truck because the delayed start needs the mover, not the TruckUnit.
  _truckMover.Reset(mover);
  if (mover && follower) mover->SetFollowTarget(follower->transform());
  // The link goes both ways: the truck's mover steers after the follower, and the follower is told
  // which truck it leads.
  if (follower) follower->SetTruck(go->transform());
  if (camera) {
    camera->follow.Reset(go->transform());
    camera->lookAt.Reset(go->transform());
  }
  // Ends with this truck; the watches of earlier trucks are gone with them.
  platform::rx::WatchValue<bool>(truck->IsDie(), [this](const bool& dead) {
    if (dead) LoseGame();
  }, truck).AddTo(_disposables);
}

// Frees the slots left from earlier play without raising clear events. The soldier and support
// squads are dropped, while _tank is created once in the constructor and so is emptied and used
// again.
void PlayerService::OnGamePlayStartEvent() {
  for (auto& squad : _soldierSquads) squad->Clear();
  _soldierSquads.clear();
  _supportSquads.clear();
  _tank->Clear();
  MoveToNextPoint();
}

void PlayerService::MoveToNextPoint() {
  // A missing truck passes this test and is stopped by the one inside the timer.
  if (TruckUnit* truck = Truck(); truck && truck->IsDie().Value()) return;
  // Copies the handles instead of reading the members when the pause ends. If Initialize brings a
  // new truck in the meantime, this timer still refers to the earlier one and cannot set the new
  // one off.
  platform::rx::Timer(_pause, [truck = _truck, mover = _truckMover] {
    if (!truck || !mover || truck->IsDie().Value()) return;
    mover->StartMove();
    PublishMessage(nullptr, MessageType::MoveToNextPoint);
  });
}

// Sorts an order by family. The three soldier kinds share one squad limit and size and the two
// support kinds another, so a Newbie squad and a Swat squad compete for the same slots.
void PlayerService::CreateSupport(const UniMessage& msg) {
  const SupportType* type = msg.ObjAs<SupportType>();
  if (!type) {
    platform::LogWarning("A squad order without a unit kind is refused");
    return;
  }
  switch (*type) {
    case SupportType::Newbie:
    case SupportType::Veteran:
    case SupportType::Swat:
      CreateSoldiers(*type, _gameSettings->CountSoldierInSquad());
      break;
    case SupportType::Healer:
    case SupportType::Miner:
      CreateSupports(*type, _gameSettings->CountSupportInSquad());
      break;
    default:
      // The unit factory has no tank to hand out: the order would be paid for nothing.
      platform::LogWarning(std::string("A squad order for ") + platform::EnumName(*type) + " is refused");
      break;
  }
}

// With a limit of 2 and two squads out, the order ends here silently and costs nothing. The new
// squad is listed before its first unit appears, so a second order given in that gap already
// counts it.
void PlayerService::CreateSoldiers(SupportType type, int countInSquad) {
  if (SoldierSquadCount() >= _gameSettings->CountSoldierSquad()) return;
  if (!PayForSquad(type)) return;
  SpawnSquad(CreateSoldierSquad(), type, countInSquad);
}

void PlayerService::CreateSupports(SupportType type, int countInSquad) {
  if (SupportSquadCount() >= _gameSettings->CountSupportSquad()) return;
  if (!PayForSquad(type)) return;
  SpawnSquad(CreateSupportSquad(), type, countInSquad);
}

bool PlayerService::PayForSquad(SupportType type) {
  // The price is that of the first settings found for the ordered kind, while the factory builds
  // from its family's selected or first entry. The two can be different items, so both are
  // checked.
  UnitSettings* settings = GetUnitSettings(type);
  // The factory makes the unit from its own family's item: paid only when that one can come.
  if (!settings || !settings->Template() || !_soldierFactory->CanSupply(type)) {
    platform::LogWarning(std::string("No unit to deploy for ") + platform::EnumName(type) + "; the order is refused");
    return false;
  }
  // Too little energy gives false without a warning, and the caller then creates no squad.
  return _gameVariables->TrySpendEnergy(settings->Energy());
}

void PlayerService::SpawnSquad(const std::shared_ptr<Squad>& squad, SupportType type, int countInSquad) {
  // The delay adds up and all timers are started at once: three units come out at 0.2, 0.4 and 0.6
  // s. Each timer shares ownership of the squad, which therefore lives at least until the last one
  // has fired.
  float delay = 0;
  for (int i = 1; i <= countInSquad; ++i) {
    delay += SpawnInterval;
    // Bound to nothing; a squad ordered in a level that is gone brings nobody out.
    platform::rx::Timer(delay, [this, squad, type, truck = _truck] {
      if (!truck) return;
      // The factory may return null; nothing is added then, and the later timers still run.
      if (UnitBase* unit = CreateSoldier(type)) squad->AddUnit(unit);
    });
  }
}

std::shared_ptr<PlayerService::Squad> PlayerService::CreateSoldierSquad() {
  // Must be owned by a shared_ptr, because AddUnit and Remove ask the squad for handles to itself.
  auto squad = std::make_shared<Squad>();
  _soldierSquads.push_back(squad);
  squad->OnClearEvent.Subscribe<&PlayerService::OnClearSquad>(this);
  return squad;
}

std::shared_ptr<PlayerService::Squad> PlayerService::CreateSupportSquad() {
  auto squad = std::make_shared<Squad>();
  _supportSquads.push_back(squad);
  squad->OnClearEvent.Subscribe<&PlayerService::OnClearSupportSquad>(this);
  return squad;
}

// Called from within Squad::Remove, whose own handle keeps the pointer valid after the erase
// below. The squad is matched by address.
void PlayerService::OnClearSquad(Squad* squad) {
  squad->OnClearEvent.Unsubscribe<&PlayerService::OnClearSquad>(this);
  std::erase_if(_soldierSquads, [squad](const std::shared_ptr<Squad>& s) { return s.get() == squad; });
}

void PlayerService::OnClearSupportSquad(Squad* squad) {
  squad->OnClearEvent.Unsubscribe<&PlayerService::OnClearSupportSquad>(this);
  std::erase_if(_supportSquads, [squad](const std::shared_ptr<Squad>& s) { return s.get() == squad; });
}

UnitBase* PlayerService::CreateSoldier(SupportType type) {
  TruckUnit* truck = Truck();
  if (!truck) return nullptr;
  // SoldierFactory has already revived and activated the unit, but it still stands where it died
  // or was created.
  UnitBase* unit = _soldierFactory->GetSoldier(type);
  if (!unit) return nullptr;
  platform::GameObject* go = unit->gameObject();
  auto* mover = go->GetComponent<IMovable>();
  auto* agent = go->GetComponent<platform::NavMeshAgent>();
  // Off the mesh while it is moved, so it joins the mesh at the truck rather than walking there.
  if (agent) agent->SetEnabled(false);
  if (platform::Transform* spawn = truck->SoldierPoint()) unit->transform()->SetPosition(spawn->Position());
  if (agent) agent->SetEnabled(true);
  // Copied at deployment, so a unit that comes out during a fight can attack at once.
  unit->SetCanAttack(_canAttack);
  if (mover) {
    // The follow point depends on the unit's type as the unit itself reports it, not on the kind
    // that was ordered.
    mover->SetFollowTarget(truck->GetFollowPoint(unit->UnitType()));
    mover->StartMove();
  }
  return unit;
}

UnitSettings* PlayerService::GetUnitSettings(SupportType type) const {
  // The first match wins and soldiers are searched before supports, so a second entry of the same
  // kind is passed over. A kind in neither list gives null, which PayForSquad turns into a
  // refusal.
  for (UnitSettings* s : _soldierSettings)
    if (s->SupportType() == type) return s;
  for (UnitSettings* s : _supportSettings)
    if (s->SupportType() == type) return s;
  return nullptr;
}

SkillSettings* PlayerService::GetSkillSettings(SkillsType type) const {
  for (SkillSettings* s : _skillSettings)
    if (s->Type() == type) return s;
  return nullptr;
}

void PlayerService::FindAndCreateSkill(const UniMessage& msg) {
  if (const SkillsType* type = msg.ObjAs<SkillsType>())
    CreateSkill(*type);
  else
    platform::LogWarning("A skill order without a skill kind is refused");
}

void PlayerService::CreateSkill(SkillsType type) {
  SkillSettings* settings = GetSkillSettings(type);
  const platform::Template* t = settings ? settings->Template().Get() : nullptr;
  // A Skill on the template's root also guarantees that the component fetched after instantiation
  // is there.
  if (!t || !t->RootHas([](const platform::Object* o) { return dynamic_cast<const Skill*>(o) != nullptr; })) {
    platform::LogWarning(std::string("No skill to place for ") + platform::EnumName(type) + "; the order is refused");
    return;
  }
  TruckUnit* truck = Truck();
  if (!truck) return;
  // The last test before anything is created, so the refusals above cost no energy.
  if (!_gameVariables->TrySpendEnergy(settings->Energy())) return;
  platform::Transform* spawn = truck->SoldierPoint();
  platform::GameObject* go = _assetProvider->Instantiate(*t, spawn ? spawn->Position() : truck->transform()->Position());
  auto* skill = go->GetComponent<Skill>();
  // Turned to the truck's heading before Construct, so the skill already has its final position
  // and direction when it starts.
  go->transform()->SetForward(truck->transform()->Forward());
  skill->Construct();
}

void PlayerService::CreateUltimate() {
  // With a limit of 1, an order given while a tank is out ends here; its death lowers the count
  // and allows another.
  if (_tank->Count() >= _gameSettings->CountTankInSquad()) return;
  TruckUnit* truck = Truck();
  if (!truck) return;
  const platform::Template* t = _ultimateSetting->Template().Get();
  if (!t || !t->RootHas([](const platform::Object* o) { return dynamic_cast<const UnitBase*>(o) != nullptr; })) {
    platform::LogWarning("No tank to bring out; the order is refused");
    return;
  }
  platform::Transform* point = truck->GetUltimatePoint();
  platform::GameObject* go = _assetProvider->Instantiate(*t, point ? point->Position() : truck->transform()->Position());
  auto* tank = go->GetComponent<UnitBase>();
  tank->SetCanAttack(_canAttack);
  // The tank comes from no pool, so the service constructs it itself, as the factory does for
  // soldiers and supports.
  tank->Construct(Clan::Player);
  if (auto* mover = go->GetComponent<IMovable>()) {
    mover->SetFollowTarget(point);
    mover->StartMove();
  }
  // The watch set here lowers the count when the tank dies. No handler listens for this squad's
  // clear event, since the squad object stays in use.
  _tank->AddUnit(tank);
}

void PlayerService::LoseGame() { _eventBus->BroadcastPlayerLose(); }

}  // namespace game
