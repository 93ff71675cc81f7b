// Wall clock for dates, Unix time and real-time delays. A headless run drives it from the virtual
// clock, so a seeded run is repeatable.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual int64_t UnixMillis() const = 0;
  int64_t UnixSeconds() const { return UnixMillis() / 1000; }
  // UTC date and time, "2026-12-27T12:00:00Z".
  std::string IsoUtc() const;
  // Local calendar date "YYYY-MM-DD" (UTC in this build).
  std::string Date() const;
};

class SystemClock final : public WallClock {
 public:
  int64_t UnixMillis() const override;
};

// Starts at a fixed epoch and advances with the world's unscaled time.
class VirtualClock final : public WallClock {
 public:
  explicit VirtualClock(int64_t startUnixMillis = 1798761600000);  // 2027-01-01T00:00:00Z
  int64_t UnixMillis() const override;

 private:
  int64_t start_;
};

WallClock& Clock();

}  // namespace platform
