// The SDK's two records on the device: the anonymous user record ("/identifier.uid": user id and
// consent answer, written once and then made read-only) and the usage statistics ("/statsInfo.uid":
// finished levels, interstitials and rewarded ads, rewritten after every count). Both are loaded on
// first use and kept for the run; a missing file is created from the legacy preference keys. Each
// write replaces the whole file at once (a crash leaves the old record or the new one). A damaged file
// (also one above 1 MiB) is reported with its name, moved aside (kept for inspection) and treated as
// missing; an oversized file whose start still holds a record keeps that record in a fresh file. A user
// id is at most 256 characters: a record holding a longer one is damaged, and a longer legacy or
// caller's id is replaced by a new one, so no launch rewrites an ever larger file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "publisher/consent_value.h"

namespace Vantrel::Internal::SavedData {

class AnonymusUserData {
 public:
  AnonymusUserData(std::string newUuid, int consentStatus) : m_uuid(std::move(newUuid)), m_consentSatus(consentStatus) {}
  const std::string& UUID() const { return m_uuid; }
  Vantrel::GRDP::ConsentValue ConsentStaus() const { return static_cast<Vantrel::GRDP::ConsentValue>(m_consentSatus); }
  // Sets the answer only while there is none.
  void UpdateConsentStatus(Vantrel::GRDP::ConsentValue newStatus);

  // {"m_uuid":"...","m_consentSatus":0}
  std::string ToJson() const;
  // nullopt (with the reason) unless it is such an object.
  static std::optional<AnonymusUserData> FromJson(const std::string& text, std::string* error = nullptr);

 private:
  std::string m_uuid;
  int m_consentSatus = 0;
};

class AnonStatisticsData {
 public:
  AnonStatisticsData(int32_t levelCount, int32_t interCount, int32_t rewardCount)
      : m_levelCount(levelCount), m_interCount(interCount), m_rewardCount(rewardCount) {}
  int32_t LevelCount() const { return m_levelCount; }
  int32_t InterCount() const { return m_interCount; }
  int32_t RewardCount() const { return m_rewardCount; }
  // Each stops at the largest count rather than wrapping round.
  int32_t CountNewLevel() { return CountNew(m_levelCount); }
  int32_t CountNewInter() { return CountNew(m_interCount); }
  int32_t CountNewReward() { return CountNew(m_rewardCount); }

  // {"m_levelCount":4,"m_interCount":0,"m_rewardCount":0}
  std::string ToJson() const;
  static std::optional<AnonStatisticsData> FromJson(const std::string& text, std::string* error = nullptr);

 private:
  static int32_t CountNew(int32_t& counter) { return counter < INT32_MAX ? ++counter : counter; }

  int32_t m_levelCount = 0;
  int32_t m_interCount = 0;
  int32_t m_rewardCount = 0;
};

class ExternalData {
 public:
  static constexpr const char* USER_DATA_PATH = "/identifier.uid";
  static constexpr const char* STATS_DATA_PATH = "/statsInfo.uid";

  static bool IsFirstLaunch() { return m_isFirstLaunch; }

  // Loads (or, on a first launch, makes without writing) the user record; sets IsFirstLaunch.
  static AnonymusUserData LoadUserData();
  // The loaded record, loading it first if there is none.
  static AnonymusUserData& AnonUserData();
  // Writes the user file if it does not exist yet, then marks it read-only.
  static void SaveAnonUserData();
  static AnonymusUserData CreateUserDataWithCustomID(const std::string& uuid);
  // The loaded record holds a declined answer.
  static bool IsConsentDeclined() { return AnonUserData().ConsentStaus() == Vantrel::GRDP::ConsentValue::declined; }

  static AnonStatisticsData LoadStatsData();
  static AnonStatisticsData& StatsData();
  static void SaveStatsToFile();

  static void WriteAnonUserDataToFile(const AnonymusUserData& data);
  // The record in the file, or nullopt (with the reason) when it is missing or damaged. Only reads.
  static std::optional<AnonymusUserData> ReadAnonUserDataFromFile(std::string* error = nullptr);
  static void WriteStatsDataToFile(const AnonStatisticsData& data);
  static std::optional<AnonStatisticsData> ReadStatsDataFromFile(std::string* error = nullptr);
  static bool IsAnonUserDataFileExist();
  static bool IsStatsFileExist();
  static bool IsPrefsContainsOldKey(const std::string& key);
  static std::string GetOldStringDataFromPrefs(const std::string& key);
  static int GetOldIntDataFromPrefs(const std::string& key);

  static std::string UserDataFile();
  static std::string StatsDataFile();
  // A fresh version-4 identifier: 32 lower-case hex digits in groups of 8-4-4-4-12.
  static std::string NewUuid();

  static std::optional<AnonymusUserData> m_userData;
  static std::optional<AnonStatisticsData> m_statsData;

  // Forgets everything loaded (tests: a new launch in the same process).
  static void Reset();

 private:
  static bool m_isFirstLaunch;
};

}  // namespace Vantrel::Internal::SavedData
