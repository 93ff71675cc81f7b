// The root of every level template. Its references name the level's track leader, truck camera and
// finish point. Constructed by the level factory right after instantiation: it hands the leader and
// the camera to the convoy service (which spawns the truck) and turns the finish into the win.
//
//   {"name": "Level0", "components": [
//     {"type": "Level", "_truckCamera": "TruckCamera#VirtualCamera", "_finishPoint": "Finish#FinishPoint",
//      "_follower": "Track/Leader#TrailFollower"}, {"type": "NavMeshSurface", ...}], "children": [...]}
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/camera.h"

namespace game {

class IAssetProvider;
class IEventBus;
class IPlayerService;
class ISoldierFactory;
class GameSettings;
class FinishPoint;
class TrailFollower;

class Level final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Construct(IEventBus* eventBus, ISoldierFactory* soldierFactory, GameSettings* gameSettings,
                 IAssetProvider* assetProvider, IPlayerService* playerService);
  void OnFinished(int countSoldier);

  game::TrailFollower* Follower() const { return _follower.Get(); }
  game::FinishPoint* Finish() const { return _finishPoint.Get(); }
  platform::VirtualCamera* TruckCamera() const { return _truckCamera.Get(); }

  void OnDestroy() override;

 private:
  void WinGame();
  void LoseGame();

  platform::Ref<platform::VirtualCamera> _truckCamera;
  platform::Ref<game::FinishPoint> _finishPoint;
  platform::Ref<game::TrailFollower> _follower;
  IEventBus* _eventBus = nullptr;
  IPlayerService* _playerService = nullptr;
};

// A second level component that carries no behaviour.
class CreatorSupport final : public platform::Component {
 public:
  void Construct(ISoldierFactory*, GameSettings*, IAssetProvider*) {}
};

}  // namespace game
