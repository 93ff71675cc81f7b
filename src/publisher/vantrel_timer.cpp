#include "publisher/vantrel_timer.h"

#include "platform/platform.h"

namespace Vantrel::Internal::Time {

int32_t TimeUtils::GetUnixTime() { return static_cast<int32_t>(platform::Clock().UnixSeconds()); }

Timer::Timer(bool startNewTimerInInit, std::string timerName) : m_timerName(std::move(timerName)) {
  if (startNewTimerInInit) ResetTimer();
}

void Timer::PlayTimer() {
  m_beginTime = TimeUtils::GetUnixTime();
  m_isCounting = true;
}

void Timer::PauseTimer() {
  if (m_beginTime > 0) m_currentDuration += TimeUtils::GetUnixTime() - m_beginTime;
  m_isCounting = false;
}

int32_t Timer::FinishTimerGetTime() {
  // Only a running stretch is added: after a pause the stretch up to it is already in the duration.
  const int32_t result =
      m_isCounting && m_beginTime > 0 ? m_currentDuration + (TimeUtils::GetUnixTime() - m_beginTime) : m_currentDuration;
  ResetTimer();
  return result;
}

void Timer::ResetTimer() {
  m_beginTime = 0;
  m_currentDuration = 0;
  m_isCounting = false;
}

}  // namespace Vantrel::Internal::Time
