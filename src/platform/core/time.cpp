/*
 * Answers time queries from the TimeState of whichever world is current at the call, and keeps
 * nothing of its own.
 */
#include "platform/core/time.h"

#include <algorithm>

#include "platform/core/world.h"

namespace platform {

namespace {
TimeState& S() { return World::Current().time(); }
}  // namespace

float Time::deltaTime() { return S().in_fixed_step ? S().fixed_delta_time : S().delta_time; }
float Time::unscaledDeltaTime() { return S().unscaled_delta_time; }
float Time::fixedDeltaTime() { return S().fixed_delta_time; }
double Time::time() { return S().in_fixed_step ? S().fixed_time : S().time; }
double Time::unscaledTime() { return S().unscaled_time; }
float Time::timeScale() { return S().time_scale; }
// A negative scale is stored as 0: scaled time can be stopped but not asked to run backwards.
void Time::SetTimeScale(float scale) { S().time_scale = std::max(0.f, scale); }
int64_t Time::frameCount() { return S().frame_count; }

}  // namespace platform
