/*
 * Formats Unix milliseconds as UTC text and supplies them from the system clock or the current
 * world's unscaled time. IsoUtc and Date read the virtual UnixMillis, so they follow whichever
 * clock they are called on.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <ctime>

#include "platform/core/world.h"

namespace platform {

namespace {
std::string Format(int64_t ms, const char* fmt) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
}  // namespace

std::string WallClock::IsoUtc() const { return Format(UnixMillis(), "%Y-%m-%dT%H:%M:%SZ"); }
std::string WallClock::Date() const { return Format(UnixMillis(), "%Y-%m-%d"); }

int64_t SystemClock::UnixMillis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock(int64_t start) : start_(start) {}

int64_t VirtualClock::UnixMillis() const {
  const World* w = World::CurrentOrNull();
  // Without a current world the clock stands at start_; 1.5 seconds of unscaled time adds 1500 ms.
  const double t = w ? const_cast<World*>(w)->time().unscaled_time : 0.0;
  return start_ + static_cast<int64_t>(t * 1000.0);
}

WallClock& Clock() { return World::Current().clock(); }

}  // namespace platform
