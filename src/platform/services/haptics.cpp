#include "platform/services/haptics.h"

#include <array>

#include "platform/core/trace.h"

namespace platform {

namespace {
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
  Trace::Write("haptic", Name(type));
  if (auto& d = Device()) d(type);
}

int64_t Haptics::Count(HapticType type) { return g_counts[static_cast<size_t>(type)]; }
void Haptics::ResetCounts() { g_counts = {}; }
void Haptics::SetDevice(std::function<void(HapticType)> device) { Device() = std::move(device); }

}  // namespace platform
