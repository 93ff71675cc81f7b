// A stopwatch in whole seconds of Unix time (the wall clock, which a headless run drives from the
// virtual clock).
#pragma once

#include <cstdint>
#include <string>

namespace Vantrel::Internal::Time {

class TimeUtils {
 public:
  // Whole seconds since 1970-01-01 00:00 UTC, truncated to 32 bits.
  static int32_t GetUnixTime();
  static int32_t GetUnixTimeInSeconds() { return GetUnixTime(); }
};

class Timer {
 public:
  Timer(bool startNewTimerInInit, std::string timerName);

  void PlayTimer();
  void PauseTimer();
  // The counted seconds (with a running stretch), then everything zeroed.
  int32_t FinishTimerGetTime();
  void ResetTimer();

  bool IsTimerCounting() const { return m_isCounting; }
  const std::string& TimerName() const { return m_timerName; }
  int32_t CurrentDuration() const { return m_currentDuration; }

 private:
  bool m_isCounting = false;
  std::string m_timerName;
  int32_t m_beginTime = 0;
  int32_t m_currentDuration = 0;
};

}  // namespace Vantrel::Internal::Time
