// Commands of the in-game debug console that print the SDK's user record and statistics or open the
// ad-mediation SDK's debugger.
#pragma once

namespace platform::sdk {
class IDebugConsole;
}

class CustomConsoleCommands {
 public:
  static void Register(platform::sdk::IDebugConsole& console);

  static void OpenMediationDebugger();
  static void LogUserId();
  static void LogUserIdFomFile();
  static void LogCurrentStatsFromClass();
  static void LogCurrentStatsFromFile();
};
