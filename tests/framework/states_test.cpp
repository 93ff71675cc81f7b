// The state machine's transition order, and the scene loader.
#include "framework/scene_loader.h"
#include "framework/states/state_machine.h"
#include "support/game_test_support.h"

using namespace game;

namespace {

// Tests the order in which the state machine runs Exit and Enter, and when the scene loader calls
// back. The test states append a line to this shared log on each logged call, so comparing the
// whole list checks order and count together. First asks for Target from inside its own Enter,
// which makes the nesting visible in the log. The loader tests use a small coroutine runner and a
// view that records progress, then advance frames to let a load finish.
std::vector<std::string> g_log;

struct Chained;
struct Target;

class TestMachine : public BaseStateMachine {
 public:
  // Defined below the states, because creating First and Target needs their complete types.
  TestMachine();
};

struct First : IState {
  explicit First(TestMachine* m) : machine(m) {}
  void Enter() override;
  void Exit() override { g_log.push_back("First.Exit"); }
  // Not owned: the machine owns this state through the unique_ptr given to AddState.
  TestMachine* machine;
};

struct Target : IPayloadedState<std::string> {
  void Enter(std::string p) override { g_log.push_back("Target.Enter(" + p + ")"); }
  void Exit() override { g_log.push_back("Target.Exit"); }
};

// Left out of the machine's constructor on purpose of the lookup test: entering it finds no state.
struct Unlisted : IState {
  void Enter() override {}
  void Exit() override {}
};

TestMachine::TestMachine() {
  AddState(std::make_unique<First>(this));
  AddState(std::make_unique<Target>());
}

void First::Enter() {
  g_log.push_back("First.Enter");
  EXPECT_TRUE(machine->IsActive<First>());  // already active while it enters
  // Runs First.Exit and Target.Enter to completion before it returns, so the line logged below
  // comes last.
  machine->Enter<Target, std::string>("MainScene");
  g_log.push_back("First.Enter returns");
}

class StateMachineTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The log is a global and would otherwise carry lines over from the test before.
    g_log.clear();
  }
};

TEST_F(StateMachineTest, ExitRunsBeforeEnterAndANestedRequestRunsInsideEnter) {
  TestMachine m;
  m.Enter<First>();
  EXPECT_EQ(g_log, (std::vector<std::string>{"First.Enter", "First.Exit", "Target.Enter(MainScene)", "First.Enter returns"}));
  EXPECT_TRUE(m.IsActive<Target>());

  g_log.clear();
  m.Enter<Target, std::string>("Again");  // the active type exits and enters again
  EXPECT_EQ(g_log, (std::vector<std::string>{"Target.Exit", "Target.Enter(Again)"}));
}

TEST_F(StateMachineTest, AnUnknownStateFailsAfterTheActiveStateHasExited) {
  TestMachine m;
  m.Enter<Target, std::string>("x");
  g_log.clear();
  EXPECT_THROW(m.Enter<Unlisted>(), std::out_of_range);
  EXPECT_EQ(g_log, std::vector<std::string>{"Target.Exit"});
  // The failed lookup leaves Target as the active state even though its Exit has already run.
  EXPECT_TRUE(m.IsActive<Target>());
}

// ---- scene loader ----

struct Runner : ICoroutineRunner {
  platform::RoutineHandle StartCoroutine(platform::Routine r) override { return platform::StartRoutine(std::move(r)); }
  void StopCoroutine(platform::RoutineHandle h) override { h.Stop(); }
};

struct View : platform::Component, IProgressView {
  std::vector<float> seen;
  void SetProgress(float amount) override { seen.push_back(amount); }
};

class SceneLoaderTest : public testing_support::GameTest {};

TEST_F(SceneLoaderTest, AValidatedNameThatIsActiveLoadsNothing) {
  world().scenes().CreateEmptyScene("MainScene");
  platform::GameObject::Create("Marker");
  Runner runner;
  // The loader is given a pointer to the runner, so the runner is declared first and outlives it.
  SceneLoader loader(&runner);
  int called = 0;
  loader.LoadScene("MainScene", true, [&] { ++called; });
  EXPECT_EQ(called, 1);  // before LoadScene returned
  Frames(3);
  EXPECT_EQ(called, 1);
  // Marker is still the only root. A real load would have replaced the hand-made scene and its
  // contents.
  EXPECT_EQ(world().scenes().ActiveScene()->Roots().size(), 1u);
}

TEST_F(SceneLoaderTest, WithoutValidationTheSameSceneIsLoadedAgainInALaterFrame) {
  world().scenes().CreateEmptyScene("MainScene");
  platform::Ref<platform::GameObject> marker(platform::GameObject::Create("Marker"));
  auto* keeper = platform::GameObject::Create("Keeper");
  auto* view = keeper->AddComponent<View>();
  // The view is passed to the loader and read after the load, so its object must survive the scene
  // change.
  platform::DontDestroyOnLoad(keeper);
  Runner runner;
  SceneLoader loader(&runner);
  int called = 0;
  loader.LoadScene("MainScene", false, [&] {
    ++called;
    EXPECT_FALSE(marker);  // the old scene is gone by then
  }, view);
  // The load is only started here; the callback waits for a later frame.
  EXPECT_EQ(called, 0);
  ASSERT_TRUE(RunUntil([&] { return called > 0; }, 1));
  EXPECT_EQ(called, 1);
  ASSERT_FALSE(view->seen.empty());
  // The first report comes before completion, so the view sees progress and not just the final
  // value.
  EXPECT_LT(view->seen.front(), 1.f);

  loader.LoadScene("MainScene", false, nullptr);  // no callback, no view
  Frames(3);
  EXPECT_EQ(world().scenes().ActiveScene()->name(), "MainScene");
}

}  // namespace
