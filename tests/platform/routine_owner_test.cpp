// Routines ended from inside their own steps, by their owners or by a clear: safely, and each steps at most once a frame.
#include <functional>
#include <utility>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

class Host : public Component {};

Routine HideOwner(Ref<Host> host, int* steps) {
  ++*steps;
  co_await NextFrame{};
  ++*steps;
  host->gameObject()->SetActive(false);  // stops this very routine
  ++*steps;                              // the current step still runs to its next wait
  co_await NextFrame{};
  ++*steps;
}

class RoutineOwnerTest : public testing_support::EngineTest {};

TEST_F(RoutineOwnerTest, StoppingARoutineFromInsideItsOwnStepIsSafe) {
  auto* host = GameObject::Create("Host")->AddComponent<Host>();
  int steps = 0;
  RoutineHandle h = StartRoutine(HideOwner(host, &steps), host);
  EXPECT_EQ(steps, 1);
  Frames(1);
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(h.Done());
  Frames(2);
  EXPECT_EQ(steps, 3);
}

}  // namespace

namespace {

Routine StepsEachFrame(std::vector<int>* steps, size_t id) {
  for (;;) {
    ++(*steps)[id];
    co_await Seconds(0);
  }
}

// Ends with its routine's frame and starts routines then, as a routine holding a pooled object or a
// subscription may.
struct StartsWhenEnded {
  std::vector<int>* steps;
  int count;
  ~StartsWhenEnded() {
    for (int i = 0; i < count; ++i) {
      steps->push_back(0);
      StartRoutine(StepsEachFrame(steps, steps->size() - 1));
    }
  }
};

Routine HoldsAStarter(std::vector<int>* steps, int count) {
  StartsWhenEnded starter{steps, count};
  for (;;) co_await NextFrame{};
}

// Each way of ending routines from outside a frame's pass.
struct Ending {
  const char* name;
  void (*end)(Host* host);
};

TEST_F(RoutineOwnerTest, RoutinesStartedWhileOthersAreEndedRunOnAndNothingEndedStepsAgain) {
  const Ending endings[] = {
      {"owner deactivated", [](Host* host) { host->gameObject()->SetActive(false); }},
      {"owner destroyed", [](Host* host) { World::Current().DestroyImmediate(host->gameObject()); }},
      {"runner cleared", [](Host*) { World::Current().routines().Clear(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    auto* host = GameObject::Create("Host")->AddComponent<Host>();
    std::vector<int> steps;
    steps.reserve(1000);  // the routines hold pointers into it
    std::vector<RoutineHandle> holders;
    for (int i = 0; i < 3; ++i) holders.push_back(StartRoutine(HoldsAStarter(&steps, 40), host));
    Frames(1);
    ending.end(host);
    ASSERT_EQ(steps.size(), 120u);
    for (const RoutineHandle& h : holders) EXPECT_TRUE(h.Done());
    Frames(2);
    EXPECT_EQ(world().routines().Count(), 120u);
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], 3) << "routine " << i;
    world().routines().Clear();
  }
}

Routine ClearsAndStarts(std::vector<int>* steps, int count) {
  co_await NextFrame{};
  World::Current().routines().Clear();
  for (int i = 0; i < count; ++i) {
    steps->push_back(0);
    StartRoutine(StepsEachFrame(steps, steps->size() - 1));
  }
}

TEST_F(RoutineOwnerTest, RoutinesStartedByAStepThatClearsTheRunnerStepOnceInThatFrame) {
  std::vector<int> steps;
  steps.reserve(100);
  StartRoutine(ClearsAndStarts(&steps, 6));
  for (int i = 0; i < 4; ++i) {
    steps.push_back(0);
    StartRoutine(StepsEachFrame(&steps, steps.size() - 1));
  }
  Frames(1);
  ASSERT_EQ(steps.size(), 10u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(steps[i], 1) << "cleared routine " << i;
  for (size_t i = 4; i < steps.size(); ++i) EXPECT_EQ(steps[i], 1) << "started routine " << i;
  Frames(1);
  for (size_t i = 4; i < steps.size(); ++i) EXPECT_EQ(steps[i], 2) << "started routine " << i;
}

// Routines started by game code that runs before the frame's routines: in a timer, in a per-frame
// stream, or by a routine ahead of them. A wait shorter than a frame ends in the next frame.
TEST_F(RoutineOwnerTest, ARoutineStartedDuringAFrameStepsOnceInIt) {
  std::vector<int> steps;
  steps.reserve(10);
  auto start = [&steps] {
    steps.push_back(0);
    StartRoutine(StepsEachFrame(&steps, steps.size() - 1));
  };
  SubscriptionBag bag;
  rx::Timer(0.05, start).AddTo(bag);
  bool started = false;
  rx::EveryUpdate([&] {
    if (!std::exchange(started, true)) start();
  }).AddTo(bag);
  std::function<void()> start_fn = start;
  auto starter = [](std::function<void()>* start) -> Routine {
    co_await NextFrame{};
    (*start)();
  };
  StartRoutine(starter(&start_fn));
  for (int frame = 1; frame <= 6; ++frame) {
    std::vector<int> before = steps;
    before.resize(3, -1);
    Frames(1);
    for (size_t i = 0; i < steps.size(); ++i)
      EXPECT_EQ(steps[i], std::max(before[i], 0) + 1) << "routine " << i << ", frame " << frame;
  }
  EXPECT_EQ(steps.size(), 3u);
}

}  // namespace
