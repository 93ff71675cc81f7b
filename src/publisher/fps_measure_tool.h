// Frame-rate measurement while a level is played: one reading a second (1 / the unscaled frame time),
// reduced at the end to the average and the 1st and 5th percentiles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace Vantrel::Internal {

struct FpsFigures {
  int average = 0;
  int percentile1 = 0;
  int percentile5 = 0;
};

class FPS_MeasureTool {
 public:
  // Starts a new measurement loop (on `owner` when given); an older loop still waiting ends.
  void StartMeasurement(platform::Component* owner = nullptr);
  platform::Routine FPS_MeasurementTask(uint64_t generation);
  FpsFigures StopMeasurement();

  static double Average(const std::vector<int>& values);
  static double Percentile(const std::vector<int>& sorted, double p);

  int CurrentMeasureCount() const { return static_cast<int>(m_readings.size()); }
  bool MeasurmentInProcess() const { return m_isMeasuring; }
  void SetMeasureInterval(float seconds) { m_measurementIntervals = seconds; }
  const std::vector<int>& Readings() const { return m_readings; }

 private:
  std::vector<int> m_readings;
  bool m_isMeasuring = false;
  float m_measurementIntervals = 1.0f;
  uint64_t m_generation = 0;
};

// A float or double to a 32-bit integer the way the engine's runtime does: truncated toward zero, and
// the smallest 32-bit integer for an infinite, undefined or out-of-range value.
int32_t TruncateToInt32(double v);

}  // namespace Vantrel::Internal
