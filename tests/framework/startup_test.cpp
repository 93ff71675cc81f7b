// Start-up from the start scene: every service registered in order, slot identity, and what survives
// the level scene's loads.
#include "framework/events/event_bus.h"
#include "framework/progress/game_variables.h"
#include "framework/services/asset_path.h"
#include "framework/services/asset_provider.h"
#include "framework/services/later_services.h"
#include "framework/settings/game_settings.h"
#include "support/game_test_support.h"
#include "ui/game_flow_popups.h"
#include "ui/popup.h"
#include "ui/ui_factory.h"

using namespace game;

namespace {

// What the thirteen slots hold now, in registration order.
std::vector<const void*> Slots() {
  auto& s = AllServices::Container();
  return {s.Single<IAssetProvider>(),   s.Single<ISaveLoadService>(), s.Single<GameSettings>(),
          s.Single<IGameVariables>(),   s.Single<IEventBus>(),        s.Single<IAnalyticsModule>(),
          s.Single<ITemporaryLevelVariables>(), s.Single<IUiFactory>(), s.Single<IPoolUI>(),
          s.Single<ISoldierFactory>(),  s.Single<IPlayerService>(),   s.Single<IBulletFactory>(),
          s.Single<ILevelFactory>()};
}

// The thirteen slots in registration order, each as "is it filled now".
std::vector<bool> FilledSlots() {
  std::vector<bool> filled;
  for (const void* service : Slots()) filled.push_back(service != nullptr);
  return filled;
}

class StartUpTest : public testing_support::GameTest {};

TEST_F(StartUpTest, EveryServiceExistsOnceStartUpReturnsAndTheLoopHasBegun) {
  GameBootstrapper* boot = StartGame();
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(FilledSlots(), std::vector<bool>(13, true));
  // The settings asset is registered under its own class: the very asset every load yields.
  EXPECT_EQ(Service<GameSettings>(), platform::Resources::Load<GameSettings>(AssetPath::GameSettingsPath));
  EXPECT_EQ(Service<GameVariables>(), nullptr);
  EXPECT_EQ(Service<EventBus>(), nullptr);
  // BootstrapState has already handed over to LoadLevelState, which opened the curtain.
  EXPECT_TRUE(boot->Machine()->IsActive<LoadLevelState>());
  EXPECT_TRUE(boot->Curtain()->IsOpen());
  EXPECT_TRUE(Service<IUiFactory>()->GetStartPopup()->IsOpen());  // it opened itself when made

  platform::Ref<GameBootstrapper> bootRef(boot);
  platform::Ref<LoadingCurtain> curtain(boot->Curtain());
  const std::vector<const void*> services = Slots();
  ASSERT_TRUE(RunUntil([&] { return bootRef->Machine()->IsActive<GameReadyState>(); }, 2));
  EXPECT_EQ(world().scenes().ActiveScene()->name(), "MainScene");
  EXPECT_TRUE(bootRef);
  EXPECT_TRUE(curtain);
  EXPECT_EQ(Slots(), services) << "the level scene's load keeps every service as it was made";
}

TEST_F(StartUpTest, TheEngineGoingAwayEmptiesEverySlot) {
  StartGame();
  engine_.reset();
  EXPECT_EQ(FilledSlots(), std::vector<bool>(13, false));
  engine_ = std::make_unique<platform::Engine>();
}

// Records, when the start popup wakes (inside the UI factory's construction) and when it starts,
// which slots are filled.
class ServiceProbe : public platform::Component {
 public:
  static inline std::vector<bool> atAwake, atStart;
  void Awake() override { atAwake = FilledSlots(); }
  void Start() override { atStart = FilledSlots(); }
};
CONVOY_COMPONENT(ServiceProbe);

class RegistrationOrderTest : public testing_support::GameTest {
 protected:
  static void SetUpTestSuite() {
    data_ = std::make_unique<testing_support::DataCopy>("probe");
    auto j = data_->Read("UI/Popups/StartPopup");
    j["components"].push_back({{"type", "ServiceProbe"}});
    data_->Write("UI/Popups/StartPopup", j);
  }
  static void TearDownTestSuite() { data_.reset(); }
  std::string ResourceRoot() const override { return data_->Root(); }
  static inline std::unique_ptr<testing_support::DataCopy> data_;
};

TEST_F(RegistrationOrderTest, PopupsWakeWithTheFirstSevenServicesAndStartWithAll) {
  StartGame();
  std::vector<bool> firstSeven(13, false);
  std::fill(firstSeven.begin(), firstSeven.begin() + 7, true);
  EXPECT_EQ(ServiceProbe::atAwake, firstSeven);
  Frames(1);
  EXPECT_EQ(ServiceProbe::atStart, std::vector<bool>(13, true));
}

}  // namespace
