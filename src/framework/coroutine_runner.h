// Runs the game-flow routines. A routine's first step runs inside StartCoroutine; later steps run
// once a frame or after a wait in seconds of scaled time. The bootstrap component implements it, so
// the routines survive scene loads.
#pragma once

#include "platform/reactive/routine.h"

namespace game {

class ICoroutineRunner {
 public:
  virtual ~ICoroutineRunner() = default;
  virtual platform::RoutineHandle StartCoroutine(platform::Routine routine) = 0;
  virtual void StopCoroutine(platform::RoutineHandle handle) = 0;
};

}  // namespace game
