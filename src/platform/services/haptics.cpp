/*
 * Counts and traces haptic pulses and hands them to one installed callback, then supplies gamepad
 * rumble as that callback. Play() is the single way in, and the rumble half only meets it through
 * SetDevice. The open pad and the callback are set and cleared together, so pulses without a pad
 * are still counted and traced.
 */
#include "platform/services/haptics.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace platform {

namespace {
// Indexed by the enum's value, so a new HapticType needs a larger array as well as cases in Name()
// and RumbleFor().
std::array<int64_t, 3> g_counts{};
std::function<void(HapticType)>& Device() {
  static std::function<void(HapticType)> d;
  return d;
}
}  // namespace

const char* Haptics::Name(HapticType type) {
  switch (type) {
    case HapticType::Success: return "success";
    case HapticType::Medium: return "medium";
    case HapticType::Heavy: return "heavy";
  }
  return "?";
}

void Haptics::Play(HapticType type) {
  ++g_counts[static_cast<size_t>(type)];
  if (Trace::Enabled()) Trace::Write("haptic", Name(type));  // every bullet hit pulses: no trace, no work
  if (auto& d = Device()) d(type);
}

int64_t Haptics::Count(HapticType type) { return g_counts[static_cast<size_t>(type)]; }
void Haptics::ResetCounts() { g_counts = {}; }
void Haptics::SetDevice(std::function<void(HapticType)> device) { Device() = std::move(device); }

RumblePulse RumbleFor(HapticType type) {
  switch (type) {
    case HapticType::Success: return {0.15f, 0.45f, 60};
    case HapticType::Medium: return {0.45f, 0.45f, 90};
    case HapticType::Heavy: return {1.f, 0.8f, 160};
  }
  return {};
}

// ---- gamepad rumble -----------------------------------------------------------------------------

namespace {
SDL_GameController* g_pad = nullptr;
bool g_started = false;

void Rumble(HapticType type) {
  if (!g_pad) return;
  const RumblePulse p = RumbleFor(type);
  // The clamp keeps a strength outside 0..1 from overflowing 16 bits; 0.45 becomes 29490 and 1
  // becomes 65535.
  auto motor = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.f, 1.f) * 65535.f); };
  SDL_GameControllerRumble(g_pad, motor(p.low), motor(p.high), static_cast<Uint32>(p.milliseconds));
}

bool TryOpen(int index) {
  // The pad already in use keeps its place when another is plugged in.
  if (g_pad || !SDL_IsGameController(index)) return false;
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) return false;
  // A pad without motors stays unused; a later one may have them.
  if (!SDL_GameControllerHasRumble(pad)) {
    SDL_GameControllerClose(pad);
    return false;
  }
  g_pad = pad;
  Haptics::SetDevice(Rumble);
  const char* name = SDL_GameControllerName(pad);
  LogInfo(std::string("Haptic pulses rumble on the gamepad ") + (name ? name : "(unnamed)"));
  return true;
}
}  // namespace

void GamepadRumble::Start() {
  // Without SDL's controller part, g_started stays false and DeviceAdded() ignores new pads.
  g_started = (SDL_WasInit(SDL_INIT_GAMECONTROLLER) & SDL_INIT_GAMECONTROLLER) != 0;
  if (!g_started) return;
  for (int i = 0; i < SDL_NumJoysticks() && !g_pad; ++i) TryOpen(i);
}

void GamepadRumble::Stop() {
  if (g_pad) {
    SDL_GameControllerClose(g_pad);
    g_pad = nullptr;
    Haptics::SetDevice({});
  }
  g_started = false;
}

void GamepadRumble::DeviceAdded(int device_index) {
  if (g_started) TryOpen(device_index);
}

void GamepadRumble::DeviceRemoved(int instance_id) {
  // SDL names a removed pad by instance id, while an added one comes as a device index; the two
  // numbers are not interchangeable.
  if (!g_pad || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_pad)) != instance_id) return;
  SDL_GameControllerClose(g_pad);
  g_pad = nullptr;
  Haptics::SetDevice({});
  // Another pad that is still connected takes over at once.
  for (int i = 0; i < SDL_NumJoysticks() && !g_pad; ++i) TryOpen(i);
}

bool GamepadRumble::Active() { return g_pad != nullptr; }

}  // namespace platform
