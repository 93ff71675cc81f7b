/*
 * Turns the game-flow events into level reports. The constructor subscribes three handlers, which
 * lead to LevelStart or LevelFinish. The start stamps the clock and the finish subtracts that
 * stamp, so a finish gives a real duration only after a start. Each report goes to
 * VantrelIntegration first, then to product analytics, then to the log.
 */
#include "publisher/analytics_module.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "framework/events/event_bus.h"
#include "framework/progress/game_variables.h"
#include "platform/platform.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "publisher/vantrel_integration.h"

namespace game {

namespace {
// The product-analytics SDK must not break the game's flow either.
template <class F>
void ToProductAnalytics(F&& fn) {
  // A std::exception from the SDK call ends here as a log line, so the code after the call still
  // runs.
  try {
    fn(platform::sdk::SdkServices::Get().ProductAnalytics());
  } catch (const std::exception& e) {
    platform::LogError(std::string(AnalyticsModule::ModuleTag) + "product analytics failed: " + e.what());
  }
}
}  // namespace

AnalyticsModule::AnalyticsModule(IGameVariables* gameVariables, IEventBus* eventBus)
    : _gameVariables(gameVariables), _eventBus(eventBus) {
  _eventBus->GamePlayStartEvent().Subscribe<&AnalyticsModule::EventBus_OnGamePlayStartEvent>(this);
  _eventBus->PlayerWinEvent().Subscribe<&AnalyticsModule::EventBus_OnPlayerWinEvent>(this);
  _eventBus->PlayerLoseEvent().Subscribe<&AnalyticsModule::EventBus_OnPlayerLoseEvent>(this);
  ToProductAnalytics([](auto& p) { p.Initialize(); });
}

// Halves go to the even neighbour: 2.5 seconds score 2, 3.5 score 4.
int AnalyticsModule::Score(double seconds) {
  const float narrowed = static_cast<float>(seconds);
  const float rounded = std::nearbyint(narrowed);  // the default rounding: halves to even
  // Converting a float outside int's range, or NaN, is undefined behaviour, so these cases are
  // caught before the cast. The upper test needs >= because 2147483648 is itself one too many for
  // int.
  if (!std::isfinite(rounded) || rounded >= 2147483648.f || rounded < -2147483648.f)
    return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

void AnalyticsModule::LevelStart() {
  _startTime = platform::Clock().UnixMillis();
  const std::string id = std::to_string(_gameVariables->LevelNumber());
  VantrelIntegration::RaiseLevelStartEvent(id, true, "", "");
  ToProductAnalytics([&](auto& p) { p.AddProgressionEvent(platform::sdk::ProgressionStatus::Start, "Level" + id); });
  platform::LogInfo(std::string(ModuleTag) + "Level_" + id + " started");
}

void AnalyticsModule::LevelFinish(bool isWin) {
  _finishTime = platform::Clock().UnixMillis();
  const std::string id = std::to_string(_gameVariables->LevelNumber());
  // Divides as double to keep the milliseconds for rounding: 12700 ms give 12.7 and a score of 13.
  const double seconds = static_cast<double>(_finishTime - _startTime) / 1000.0;
  const LevelFinishedResult result = isWin ? LevelFinishedResult::win : LevelFinishedResult::lose;
  VantrelIntegration::RaiseLevelFinishedEvent(id, result, "", "", "");
  const int score = Score(seconds);
  ToProductAnalytics([&](auto& p) {
    p.AddProgressionEvent(isWin ? platform::sdk::ProgressionStatus::Complete : platform::sdk::ProgressionStatus::Fail,
                          "Level" + id, score);
  });
  platform::LogInfo(std::string(ModuleTag) + "Level_" + std::to_string(_gameVariables->LevelNumber()) +
                    " finished with status: " + platform::EnumName(result) + ", time: " + std::to_string(score));
}

}  // namespace game
