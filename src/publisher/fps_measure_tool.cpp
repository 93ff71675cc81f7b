/*
 * Samples the frame rate at intervals in a coroutine and condenses the readings when measurement
 * stops. StartMeasurement launches the loop, which adds to m_readings; StopMeasurement takes those
 * readings, sorts them and returns the average and two low percentiles.
 */
#include "publisher/fps_measure_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "publisher/vantrel_logger.h"

namespace Vantrel::Internal {

int32_t TruncateToInt32(double v) {
  // The cast is undefined outside int32_t's range, so such values give INT32_MIN, as does the
  // infinity from a frame time of zero. The lower bound is one further out because -2147483648.5
  // still truncates to a valid value.
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void FPS_MeasureTool::StartMeasurement(platform::Component* owner) {
  m_isMeasuring = true;
  platform::StartRoutine(FPS_MeasurementTask(++m_generation), owner);
}

platform::Routine FPS_MeasureTool::FPS_MeasurementTask(uint64_t generation) {
  m_readings.clear();
  // A loop whose measurement was stopped, or replaced by a newer one, ends at its next wake-up.
  while (m_isMeasuring && generation == m_generation) {
    // The fraction is dropped: a frame of 0.0167 s is 59.88 per second and counts as 59.
    const int reading = TruncateToInt32(1.0 / platform::Time::unscaledDeltaTime());
    m_readings.push_back(reading);
    VantrelLogger::LogMessage("===[Measure tick!_Current FPS:_" + std::to_string(reading) + "_Current records:_" +
                                  std::to_string(m_readings.size()) + "]===",
                              VantrelLogLevel::Verbose, V_LogType::Message);
    co_await platform::SecondsRealtime(m_measurementIntervals);
  }
}

FpsFigures FPS_MeasureTool::StopMeasurement() {
  m_isMeasuring = false;
  // The flag alone is not enough: a restart before the old loop wakes sets it to true again, and
  // only the changed number ends that loop.
  ++m_generation;
  std::vector<int> sorted = m_readings;
  m_readings.clear();
  if (sorted.empty()) return {};
  std::sort(sorted.begin(), sorted.end());
  const int64_t sum = std::accumulate(sorted.begin(), sorted.end(), int64_t{0});
  FpsFigures f;
  f.average = static_cast<int>(sum / static_cast<int64_t>(sorted.size()));
  // The float constant lies slightly below 0.01, and truncation can make that visible: with 101
  // readings starting 20, 30 the result is 29, not 30.
  f.percentile1 = TruncateToInt32(Percentile(sorted, static_cast<double>(0.01f)));
  f.percentile5 = TruncateToInt32(Percentile(sorted, static_cast<double>(0.05f)));
  return f;
}

double FPS_MeasureTool::Average(const std::vector<int>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double FPS_MeasureTool::Percentile(const std::vector<int>& sorted, double p) {
  const size_t n = sorted.size();
  if (n == 0) return 0;
  // A rank counted from 1 that may fall between two readings. For 11 readings and p = 0.05 it is
  // 1.5, so lowest readings of 20 and 30 give 25. The two checks below keep k between 1 and n - 1,
  // so sorted[k] exists.
  const double pos = static_cast<double>(n - 1) * p + 1;
  if (pos <= 1) return sorted.front();
  if (pos >= static_cast<double>(n)) return sorted.back();
  const size_t k = static_cast<size_t>(pos);  // counting from 1
  const double lower = sorted[k - 1], upper = sorted[k];
  return lower + (pos - static_cast<double>(k)) * (upper - lower);
}

}  // namespace Vantrel::Internal
