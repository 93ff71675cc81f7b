#include "publisher/external_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/core/safe_files.h"
#include "platform/platform.h"
#include "publisher/saved_data_codec.h"
#include "publisher/vantrel_logger.h"

namespace Vantrel::Internal::SavedData {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;
using Vantrel::GRDP::ConsentValue;

// An empty optional means not loaded yet, which is what makes the accessors load.
std::optional<AnonymusUserData> ExternalData::m_userData;
std::optional<AnonStatisticsData> ExternalData::m_statsData;
// Has a meaning only once the user record has been loaded or created; until then it is false.
bool ExternalData::m_isFirstLaunch = false;

namespace {

// Compact output without line breaks. The replace handler substitutes invalid UTF-8, which would
// otherwise make dump throw, for instance on a user id supplied by the caller.
std::string Dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// Turns the parser's exceptions into a nullopt with a reason, so that damaged text is handled like
// any other unusable record.
std::optional<ordered_json> ParseObject(const std::string& text, std::string* error) {
  try {
    auto j = ordered_json::parse(text);
    if (j.is_object()) return j;
    if (error) *error = "the record is not a JSON object";
  } catch (const std::exception&) {
    if (error) *error = "the record is not valid JSON";
  }
  return std::nullopt;
}

std::optional<int32_t> IntMember(const ordered_json& j, const char* key, std::string* error) {
  auto it = j.find(key);
  // The range is checked in 64 bits before narrowing: 3000000000 is refused rather than wrapped to
  // a negative count. A value written as 4.0 is refused too, because the parser stores it as a
  // floating-point number.
  if (it == j.end() || !it->is_number_integer() || it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX) {
    if (error) *error = std::string("the record has no integer \"") + key + "\"";
    return std::nullopt;
  }
  return static_cast<int32_t>(it->get<int64_t>());
}

// A record file is a few dozen bytes: anything past this is damage, and is never read whole.
constexpr uintmax_t kMaxRecordFile = 1 << 20;
// Also serves as a signal: LoadRecord compares the reason with this text to recognise an oversized
// file, just as it does with "missing". Changing either text in one place only would break that
// recovery.
constexpr const char* kTooLarge = "it is larger than 1 MiB";

// An id is a few dozen characters; a longer one would make a record too large to read back, and every
// launch would move the file aside and write it again.
constexpr size_t kMaxUserId = 256;

// The id to keep: `id` unless it is beyond a sane length, else a fresh one (said in the log).
std::string SaneUserId(const std::string& id, const char* from) {
  if (id.size() <= kMaxUserId) return id;
  VantrelLogger::LogMessage(std::string("The user id ") + from + " is " + std::to_string(id.size()) +
                                " characters long (at most " + std::to_string(kMaxUserId) + "); a new id is made",
                            VantrelLogLevel::Suppress, V_LogType::Error);
  return ExternalData::NewUuid();
}

// At most `limit` bytes from the start of the file; nullopt when it cannot be read.
std::optional<std::string> ReadHead(const std::string& file, uintmax_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // In chunks: a record is a few dozen bytes, and every statistics write reads the old one.
  std::string bytes;
  char chunk[4096];
  // The last read normally comes up short, which sets the stream's fail state and ends the loop;
  // gcount still tells how much arrived. A file of 5000 bytes gives 4096, then 904.
  while (bytes.size() < limit && in) {
    in.read(chunk, static_cast<std::streamsize>(std::min<uintmax_t>(sizeof chunk, limit - bytes.size())));
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

// Record can be any type with a static FromJson that takes the text and an error pointer. The
// first stage that fails supplies the reason.
template <class Record>
std::optional<Record> Decode(const std::string& bytes, std::string* error) {
  auto text = DecodeRecord(bytes, error);
  if (!text) return std::nullopt;
  return Record::FromJson(*text, error);
}

// Reads and decodes a record file; nullopt with the reason for a missing or damaged one.
template <class Record>
std::optional<Record> ReadRecord(const std::string& file, std::string* error) {
  std::error_code ec;
  // With the error_code overload a failed query does not throw but yields false, so a path that
  // cannot be examined, or is a directory, also counts as missing.
  if (!fs::is_regular_file(file, ec)) {
    if (error) *error = "missing";
    return std::nullopt;
  }
  const uintmax_t size = fs::file_size(file, ec);
  // If the size cannot be found, reading goes on, since ReadHead keeps to the same limit anyway.
  if (!ec && size > kMaxRecordFile) {
    if (error) *error = kTooLarge;
    return std::nullopt;
  }
  auto bytes = ReadHead(file, kMaxRecordFile);
  if (!bytes) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  return Decode<Record>(*bytes, error);
}

// Keeps a damaged file for inspection under a name of its own, so the SDK can start afresh.
void MoveAside(const std::string& file, const std::string& reason) {
  std::string error;
  const std::string aside = platform::MoveAside(file, "damaged", &error);
  if (aside.empty()) {
    VantrelLogger::LogMessage(file + " is damaged (" + reason + ") and cannot be moved aside: " + error,
                              VantrelLogLevel::Suppress, V_LogType::Error);
    // The damaged file is deleted when it cannot be renamed, so that it does not stand in the way
    // of a new record. A failure to delete is ignored.
    std::error_code ec;
    fs::remove(file, ec);
    return;
  }
  VantrelLogger::LogMessage(file + " is damaged (" + reason + "); moved aside to " + aside + " and starting afresh",
                            VantrelLogLevel::Suppress, V_LogType::Error);
}

// A failed write is logged and reported as false, without an exception; the record in memory stays
// usable for the run.
bool WriteRecordFile(const std::string& file, const std::string& bytes, bool readOnly, const char* what) {
  std::string error;
  if (platform::ReplaceFile(file, bytes, readOnly, &error)) return true;
  VantrelLogger::LogMessage(std::string("Cannot write the ") + what + " " + file + ": " + error,
                            VantrelLogLevel::Suppress, V_LogType::Error);
  return false;
}

// The record in the file; a damaged file is moved aside and counts as missing. An oversized file whose
// start still holds a record keeps that record (the user id above all) in a fresh file.
template <class Record>
std::optional<Record> LoadRecord(const std::string& file, bool readOnly, const char* what) {
  std::string error;
  auto r = ReadRecord<Record>(file, &error);
  // A missing file is the normal state of a new installation, so it returns without a log line and
  // without moving anything.
  if (r || error == "missing") return r;
  std::optional<Record> kept;
  // The start must be read before MoveAside, after which the file is no longer under this name.
  // The null error pointer leaves the first reason intact for the log.
  if (error == kTooLarge)
    if (auto head = ReadHead(file, kMaxRecordFile)) kept = Decode<Record>(*head, nullptr);
  MoveAside(file, error);
  // Written only after the move, so the damaged original is preserved rather than replaced. The
  // record is returned even if this write fails.
  if (kept && WriteRecordFile(file, EncodeRecord(kept->ToJson()), readOnly, what))
    VantrelLogger::LogMessage("The " + std::string(what) + " at the start of the damaged " + file + " is kept",
                              VantrelLogLevel::Suppress, V_LogType::Warning);
  return kept;
}

}  // namespace

// ---- records ------------------------------------------------------------------------------------

void AnonymusUserData::UpdateConsentStatus(ConsentValue newStatus) {
  // The first answer is final: after accepted, a later declined is logged and dropped. Only memory
  // changes here, and SaveAnonUserData does not touch an existing file, so the answer has to be
  // set before the first save to reach the disk.
  if (m_consentSatus != static_cast<int>(ConsentValue::none)) {
    VantrelLogger::LogMessage("Consent value alredy set and cannot be changed!", VantrelLogLevel::Debug,
                              V_LogType::Error);
    return;
  }
  m_consentSatus = static_cast<int>(newStatus);
}

std::string AnonymusUserData::ToJson() const {
  ordered_json j;
  j["m_uuid"] = m_uuid;
  j["m_consentSatus"] = m_consentSatus;
  return Dump(j);
}

std::optional<AnonymusUserData> AnonymusUserData::FromJson(const std::string& text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  auto id = j->find("m_uuid");
  if (id == j->end() || !id->is_string() || id->get<std::string>().empty()) {
    if (error) *error = "the record has no user id \"m_uuid\"";
    return std::nullopt;
  }
  if (const size_t length = id->get_ref<const std::string&>().size(); length > kMaxUserId) {
    if (error) *error = "its user id is " + std::to_string(length) + " characters long";
    return std::nullopt;
  }
  auto status = IntMember(*j, "m_consentSatus", error);
  if (!status) return std::nullopt;
  if (*status < 0 || *status > 2) {
    if (error) *error = "the consent status " + std::to_string(*status) + " is unknown";
    return std::nullopt;
  }
  return AnonymusUserData(id->get<std::string>(), *status);
}

std::string AnonStatisticsData::ToJson() const {
  ordered_json j;
  j["m_levelCount"] = m_levelCount;
  j["m_interCount"] = m_interCount;
  j["m_rewardCount"] = m_rewardCount;
  return Dump(j);
}

std::optional<AnonStatisticsData> AnonStatisticsData::FromJson(const std::string& text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  auto l = IntMember(*j, "m_levelCount", error);
  // Each member is looked up only if the one before it was found. The reason therefore names the
  // first bad member, and testing the last result covers all three.
  auto i = l ? IntMember(*j, "m_interCount", error) : std::nullopt;
  auto r = i ? IntMember(*j, "m_rewardCount", error) : std::nullopt;
  if (!r) return std::nullopt;
  return AnonStatisticsData(*l, *i, *r);
}

// ---- files ----------------------------------------------------------------------------------------

std::string ExternalData::UserDataFile() { return platform::DataFile(USER_DATA_PATH); }
std::string ExternalData::StatsDataFile() { return platform::DataFile(STATS_DATA_PATH); }

bool ExternalData::IsAnonUserDataFileExist() {
  std::error_code ec;
  return fs::is_regular_file(UserDataFile(), ec);
}
bool ExternalData::IsStatsFileExist() {
  std::error_code ec;
  return fs::is_regular_file(StatsDataFile(), ec);
}

bool ExternalData::IsPrefsContainsOldKey(const std::string& key) { return platform::PrefStore::Main().HasKey(key); }
std::string ExternalData::GetOldStringDataFromPrefs(const std::string& key) {
  return platform::PrefStore::Main().GetString(key);
}
int ExternalData::GetOldIntDataFromPrefs(const std::string& key) { return platform::PrefStore::Main().GetInt(key); }

std::string ExternalData::NewUuid() {
  // Not the game's seeded generator: every installation must get its own id.
  std::random_device rd;
  std::uniform_int_distribution<int> hex(0, 15);
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) {
    int v = hex(rd);
    // The draw is overwritten at digit 12 and trimmed at digit 16, where 8 | (v & 3) leaves only
    // 8, 9, a or b: a drawn 13 becomes 9.
    if (i == 12) v = 4;                // version 4
    if (i == 16) v = 8 | (v & 3);      // variant 10xx
    // The hyphen goes in before the digit with this index, which gives the groups 8-4-4-4-12.
    if (i == 8 || i == 12 || i == 16 || i == 20) s += '-';
    s += digits[v];
  }
  return s;
}

void ExternalData::WriteAnonUserDataToFile(const AnonymusUserData& data) {
  WriteRecordFile(UserDataFile(), EncodeRecord(data.ToJson()), true, "user record");
}

std::optional<AnonymusUserData> ExternalData::ReadAnonUserDataFromFile(std::string* error) {
  return ReadRecord<AnonymusUserData>(UserDataFile(), error);
}

void ExternalData::WriteStatsDataToFile(const AnonStatisticsData& data) {
  const std::string file = StatsDataFile();
  // The new string goes over the old content from its start: what an older, longer content left
  // behind it stays in the file and is never read.
  std::string bytes = EncodeRecord(data.ToJson());
  std::error_code ec;
  // With 52 old bytes and 50 new ones, the last 2 old bytes are appended; if the new record is as
  // long or longer, nothing is added.
  if (fs::is_regular_file(file, ec))
    if (auto old = ReadHead(file, kMaxRecordFile); old && old->size() > bytes.size()) bytes += old->substr(bytes.size());
  WriteRecordFile(file, bytes, false, "statistics");
}

std::optional<AnonStatisticsData> ExternalData::ReadStatsDataFromFile(std::string* error) {
  return ReadRecord<AnonStatisticsData>(StatsDataFile(), error);
}

// ---- user record ----------------------------------------------------------------------------------

AnonymusUserData ExternalData::LoadUserData() {
  if (auto stored = LoadRecord<AnonymusUserData>(UserDataFile(), true, "user record")) {
    m_isFirstLaunch = false;
    return *stored;
  }
  m_isFirstLaunch = true;
  std::string id = IsPrefsContainsOldKey("UUID") ? GetOldStringDataFromPrefs("UUID") : "";
  id = SaneUserId(id, "stored under \"UUID\"");
  if (id.empty()) id = NewUuid();
  const int status = IsPrefsContainsOldKey("cStatus") ? GetOldIntDataFromPrefs("cStatus") : 0;
  return AnonymusUserData(id, status >= 0 && status <= 2 ? status : 0);
}

// Returns a reference to the one shared record, so a consent change made through it is what
// SaveAnonUserData writes. Reset ends the life of that object.
AnonymusUserData& ExternalData::AnonUserData() {
  if (!m_userData) m_userData = LoadUserData();
  return *m_userData;
}

void ExternalData::SaveAnonUserData() {
  if (IsAnonUserDataFileExist()) return;  // written once in the life of the installation
  WriteAnonUserDataToFile(AnonUserData());
}

AnonymusUserData ExternalData::CreateUserDataWithCustomID(const std::string& uuid) {
  if (!IsAnonUserDataFileExist()) {
    // No file: this is the installation's first launch, whoever names the id.
    m_isFirstLaunch = true;
    m_userData = AnonymusUserData(SaneUserId(uuid, "given"), 0);
    return *m_userData;
  }
  VantrelLogger::LogMessage("UserDataFile Alredy Exist!", VantrelLogLevel::Debug, V_LogType::Warning);
  if (auto stored = LoadRecord<AnonymusUserData>(UserDataFile(), true, "user record")) return *stored;
  // The file was damaged and is gone now: the caller's id starts a new record.
  m_isFirstLaunch = true;
  m_userData = AnonymusUserData(SaneUserId(uuid, "given"), 0);
  return *m_userData;
}

// ---- statistics -----------------------------------------------------------------------------------

AnonStatisticsData ExternalData::LoadStatsData() {
  if (auto stored = LoadRecord<AnonStatisticsData>(StatsDataFile(), false, "statistics")) return *stored;
  // A counter without a legacy key starts at 0, so an installation that has only levelCount 12
  // begins with 12, 0, 0.
  auto legacy = [](const char* key) { return IsPrefsContainsOldKey(key) ? GetOldIntDataFromPrefs(key) : 0; };
  AnonStatisticsData data(legacy("levelCount"), legacy("interCount"), legacy("rewardCount"));
  // Unlike the user record, the statistics are written at once, so later launches find the file
  // and do not import the old keys again.
  WriteStatsDataToFile(data);
  return data;
}

AnonStatisticsData& ExternalData::StatsData() {
  if (!m_statsData) m_statsData = LoadStatsData();
  return *m_statsData;
}

// Going through StatsData loads the stored counters first if needed, so a save before any count
// does not overwrite them with zeros.
void ExternalData::SaveStatsToFile() { WriteStatsDataToFile(StatsData()); }

// Clears memory only; files and preferences stay, and the next accessor call loads from them
// again.
void ExternalData::Reset() {
  m_userData.reset();
  m_statsData.reset();
  m_isFirstLaunch = false;
}

}  // namespace Vantrel::Internal::SavedData
