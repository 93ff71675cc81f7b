/*
 * Connects debug-console commands to static functions that log the user record and statistics or
 * open the mediation debugger. The record commands come in pairs: one shows what ExternalData
 * holds in memory, the other decodes the file afresh, so a difference between the two shows
 * changes that are not on disk.
 */
#include "publisher/custom_console_commands.h"

#include "platform/services/ad_mediation.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"
#include "publisher/external_data.h"
#include "publisher/vantrel_logger.h"

using Vantrel::Internal::SavedData::AnonStatisticsData;
using Vantrel::Internal::SavedData::AnonymusUserData;
using Vantrel::Internal::SavedData::ExternalData;

namespace {
// Gives the output here one log level; only the type varies, with Error for a file that is absent
// or unreadable.
void Log(const std::string& text, V_LogType type = V_LogType::Message) {
  VantrelLogger::LogMessage(text, VantrelLogLevel::Suppress, type);
}

// Shared by the memory and the file command, so their output can be compared directly.
std::string UserText(const AnonymusUserData& u) {
  return "==================\n User_id is saveFile: " + u.UUID() + "\n\nUser consent in file: " +
         Vantrel::GRDP::ConsentValueName(u.ConsentStaus()) + " \n==================";
}
}  // namespace

void CustomConsoleCommands::Register(platform::sdk::IDebugConsole& console) {
  console.RegisterCommand("Debug.Mediation", "Open the ad-mediation debugger", &OpenMediationDebugger);
  console.RegisterCommand("Debug.UserInfo", "Log loaded user ID", &LogUserId);
  console.RegisterCommand("Debug.UserInfoFile", "Read file and log stored user id", &LogUserIdFomFile);
  console.RegisterCommand("Debug.Stats", "Log stats from loaded class", &LogCurrentStatsFromClass);
  console.RegisterCommand("Debug.StatsFile", "Log stats from file", &LogCurrentStatsFromFile);
}

void CustomConsoleCommands::OpenMediationDebugger() { platform::sdk::SdkServices::Get().Mediation().ShowMediationDebugger(); }

// AnonUserData loads the record on first use, so this command can itself trigger the load,
// including the moving aside of a damaged file.
void CustomConsoleCommands::LogUserId() { Log(UserText(ExternalData::AnonUserData())); }

void CustomConsoleCommands::LogUserIdFomFile() {
  // Tested first so that an absent file gets its own message instead of a read error.
  if (!ExternalData::IsAnonUserDataFileExist()) {
    Log("File with UserId not found!", V_LogType::Error);
    return;
  }
  std::string error;
  // The reason is filled in only when no record comes back, so it is used in the else branch
  // alone.
  if (auto u = ExternalData::ReadAnonUserDataFromFile(&error))
    Log(UserText(*u));
  else
    Log(ExternalData::UserDataFile() + " cannot be read: " + error, V_LogType::Error);
}

void CustomConsoleCommands::LogCurrentStatsFromClass() {
  // If nothing is loaded yet, this loads the statistics and, when no file holds them, creates one.
  const AnonStatisticsData& s = ExternalData::StatsData();
  Log("==================\nLevel count: " + std::to_string(s.LevelCount()) + " \nInter count: " +
      std::to_string(s.InterCount()) + " \nReward count: " + std::to_string(s.RewardCount()) + "\n==================");
}

void CustomConsoleCommands::LogCurrentStatsFromFile() {
  if (!ExternalData::IsStatsFileExist()) {
    Log("File with stats not found!", V_LogType::Error);
    return;
  }
  std::string error;
  // Decodes a separate copy: the counters held in memory are neither used nor replaced.
  if (auto s = ExternalData::ReadStatsDataFromFile(&error))
    Log("==================\nLevel count in file: " + std::to_string(s->LevelCount()) + " \n\nInter count in file: " +
        std::to_string(s->InterCount()) + " \n\nReward count in file: " + std::to_string(s->RewardCount()) +
        "\n==================");
  else
    Log(ExternalData::StatsDataFile() + " cannot be read: " + error, V_LogType::Error);
}
