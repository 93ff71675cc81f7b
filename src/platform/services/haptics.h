// Haptic pulses. Each pulse is written to the run's trace as kind "haptic" with the name "success",
// "medium" or "heavy", and counted; a device that can rumble (a gamepad, with a window) plays it too.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

enum class HapticType { Success, Medium, Heavy };

class Haptics {
 public:
  static void Play(HapticType type);
  static void Success() { Play(HapticType::Success); }
  static void Medium() { Play(HapticType::Medium); }
  static void Heavy() { Play(HapticType::Heavy); }

  // Pulses played since the start (or the last ResetCounts).
  static int64_t Count(HapticType type);
  static void ResetCounts();
  // "success", "medium", "heavy".
  static const char* Name(HapticType type);
  // Where pulses are felt besides the trace (the window's gamepad rumble); empty for none.
  static void SetDevice(std::function<void(HapticType)> device);
};

// How a pulse feels on a gamepad: the strength of its low and high frequency motors (0..1) and for
// how long.
struct RumblePulse {
  float low = 0, high = 0;
  int milliseconds = 0;
};
RumblePulse RumbleFor(HapticType type);

// Plays haptic pulses as rumble on the first gamepad SDL finds. The window starts it (SDL's game
// controller part must be initialised) and passes on the gamepads coming and going.
class GamepadRumble {
 public:
  // Opens the first gamepad that can rumble and becomes the haptics device.
  static void Start();
  static void Stop();
  static void DeviceAdded(int device_index);
  static void DeviceRemoved(int instance_id);
  static bool Active();
};

}  // namespace platform
