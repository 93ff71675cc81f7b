// Game time, as the frame loop advances it. Scaled time stops when the time scale is 0.
#pragma once

#include <cstdint>

namespace platform {

struct TimeState {
  double time = 0;               // scaled seconds since start
  double unscaled_time = 0;      // real (or virtual) seconds since start
  double fixed_time = 0;         // scaled time of the current fixed step
  float delta_time = 0;          // scaled frame time
  float unscaled_delta_time = 0;
  float time_scale = 1;
  float fixed_delta_time = 0.02f;
  float maximum_delta_time = 1.f / 3.f;  // longest scaled frame the fixed steps catch up
  int64_t frame_count = 0;
  bool in_fixed_step = false;
};

// Read access for game code; the world that is running owns the state.
class Time {
 public:
  static float deltaTime();  // the fixed step inside FixedUpdate and physics-step streams
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static double time();  // the fixed time inside a fixed step
  static double unscaledTime();
  static float timeScale();
  static void SetTimeScale(float scale);
  static int64_t frameCount();
};

}  // namespace platform
