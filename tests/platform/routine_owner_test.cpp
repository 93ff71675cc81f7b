// A routine that deactivates its own owner ends there, safely, and runs no further step.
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
