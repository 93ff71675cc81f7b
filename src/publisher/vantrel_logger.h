// The publisher SDK's one door to the engine's log: a message is written only when its priority is not
// above the level configured in the SDK's settings (the default level when there are none).
#pragma once

#include <functional>
#include <string>

#include "platform/core/fields.h"

enum class VantrelLogLevel { Suppress = 0, Debug = 1, Verbose = 2 };
enum class V_LogType { Message = 0, Warning = 1, Error = 2 };
CONVOY_ENUM_NAMES(VantrelLogLevel, "Suppress", "Debug", "Verbose");
CONVOY_ENUM_NAMES(V_LogType, "Message", "Warning", "Error");

class VantrelLogger {
 public:
  static void LogMessage(const std::string& message, VantrelLogLevel priority, V_LogType logType);
  // The configured level: the settings asset's, or the settings' initial level without the asset.
  static VantrelLogLevel ConfiguredLevel();

  // Sees every line that is written (tests).
  using Observer = std::function<void(const std::string& message, V_LogType type)>;
  static void SetObserver(Observer observer);
};
