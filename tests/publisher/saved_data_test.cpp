// The user record and the statistics on disk: exact bytes, first and later launches, legacy keys,
// write-once and read-only, and damaged files.
#include <regex>
#include <set>

#include "publisher/publisher_test_support.h"
#include "publisher/saved_data_codec.h"

using namespace publisher_test;
using namespace Vantrel::Internal::SavedData;
using Vantrel::GRDP::ConsentValue;

namespace {

// The user record as it stands in its file after the length byte: Base64 of the JSON for id
// 123e4567-e89b-42d3-a456-426614174000 with consent status 1, 92 characters long. Renaming or
// reordering a JSON field breaks this constant, and with it the reading of files already on disk.
const std::string kUserB64 =
    "eyJtX3V1aWQiOiIxMjNlNDU2Ny1lODliLTQyZDMtYTQ1Ni00MjY2MTQxNzQwMDAiLCJtX2NvbnNlbnRTYXR1cyI6MX0=";
// The same for statistics of 4 levels and zero for the other two counts, 72 characters long.
const std::string kStats4B64 = "eyJtX2xldmVsQ291bnQiOjQsIm1faW50ZXJDb3VudCI6MCwibV9yZXdhcmRDb3VudCI6MH0=";

class SavedDataTest : public SdkTest {};

// The prefix holds seven bits a byte, lowest first, with the high bit set while more bytes follow.
// For 300 the low seven bits are 0x2c, stored as 0xac, and 300 >> 7 = 2 makes the second byte
// 0x02.
TEST(SavedDataCodec, LengthPrefixIsSevenBitLowFirst) {
  struct Case {
    size_t length;
    std::vector<uint8_t> prefix;
  };
  // 127 and 128 sit on either side of the step from one prefix byte to two, and 16384 (1 << 14) is
  // the first length that needs three.
  for (const Case& c : {Case{0, {0x00}}, Case{92, {0x5c}}, Case{127, {0x7f}}, Case{128, {0x80, 0x01}},
                        Case{300, {0xac, 0x02}}, Case{16384, {0x80, 0x80, 0x01}}}) {
    const std::string text(c.length, 'A');
    const std::string bytes = WriteLengthPrefixed(text);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
    // Together with the comparison above, the total size shows that the prefix has no further
    // bytes.
    EXPECT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(ReadLengthPrefixed(bytes), text);
    // Cut short by one byte: refused.
    EXPECT_FALSE(ReadLengthPrefixed(bytes.substr(0, bytes.size() - 1)).has_value() && c.length > 0);
  }
}

TEST(SavedDataCodec, Base64RoundTripsAndRejectsNonsense) {
  // Lengths zero to six cover each remainder of a division by three, so no padding, one sign and
  // two signs all occur.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\x00\x7f"})
    EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  // In turn: a length that is no multiple of four, a character outside the alphabet, data after
  // padding, too few bits for one byte, and padding in a group that is not the last.
  for (const char* bad : {"Zm9", "Zm9v!mFy", "Zm=v", "Z===", "Zm8=Zm8="}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST_F(SavedDataTest, UserFileHoldsExactBytesAndIsReadOnly) {
  // SaveAnonUserData takes no argument and writes what m_userData holds, so the record is put
  // there first.
  ExternalData::m_userData = AnonymusUserData("123e4567-e89b-42d3-a456-426614174000", 1);
  ExternalData::SaveAnonUserData();
  const std::string bytes = ReadFile(UserFile());
  // One length byte and 92 characters: the JSON has 68 bytes, which Base64 turns into 23 groups of
  // four.
  ASSERT_EQ(bytes.size(), 93u);
  EXPECT_EQ(uint8_t(bytes[0]), 92);
  EXPECT_EQ(bytes.substr(1), kUserB64);
  const auto perms = fs::status(UserFile()).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);

  // Decoding gives the record back.
  auto read = ExternalData::ReadAnonUserDataFromFile();
  // Stops the test here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->UUID(), "123e4567-e89b-42d3-a456-426614174000");
  EXPECT_EQ(read->ConsentStaus(), ConsentValue::accepted);

  // Written once: a later save with another answer leaves the file alone.
  ExternalData::m_userData = AnonymusUserData("other", 2);
  // The id and the answer both differ from the stored ones, so a rewrite would show in the bytes.
  ExternalData::SaveAnonUserData();
  EXPECT_EQ(ReadFile(UserFile()), bytes);
}

TEST_F(SavedDataTest, StatisticsFileBytesAndRewriteWithoutTruncation) {
  ExternalData::m_statsData = AnonStatisticsData(4, 0, 0);
  ExternalData::SaveStatsToFile();
  std::string bytes = ReadFile(StatsFile());
  // The JSON has 53 bytes, which make 18 groups of four, 72 characters, plus the length byte.
  ASSERT_EQ(bytes.size(), 73u);
  EXPECT_EQ(uint8_t(bytes[0]), 72);
  EXPECT_EQ(bytes.substr(1), kStats4B64);

  // A longer content, then a shorter one: the old tail stays behind and is never read.
  ExternalData::m_statsData = AnonStatisticsData(123456, 7890, 12);
  ExternalData::SaveStatsToFile();
  // These counts add nine digits to the JSON: 62 bytes make 84 characters, so the file is 85 bytes
  // long.
  const size_t longer = ReadFile(StatsFile()).size();
  ExternalData::m_statsData = AnonStatisticsData(4, 0, 0);
  ExternalData::SaveStatsToFile();
  bytes = ReadFile(StatsFile());
  // Still 85 bytes, though the new record needs 73. A reader must go by the length prefix and not
  // by the file size, or the old tail would spoil the Base64.
  EXPECT_EQ(bytes.size(), longer);
  EXPECT_EQ(bytes.substr(1, 72), kStats4B64);
  auto read = ExternalData::ReadStatsDataFromFile();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ToJson(), R"({"m_levelCount":4,"m_interCount":0,"m_rewardCount":0})");
}

TEST_F(SavedDataTest, FirstLaunchThenLaterLaunch) {
  AnonymusUserData first = ExternalData::LoadUserData();
  EXPECT_TRUE(ExternalData::IsFirstLaunch());
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  EXPECT_TRUE(std::regex_match(first.UUID(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first.UUID();
  EXPECT_EQ(first.ConsentStaus(), ConsentValue::none);
  EXPECT_FALSE(fs::exists(UserFile())) << "nothing is written until the start-up saves";
  // The loaded record is assigned by hand because the save below takes its content from
  // m_userData.
  ExternalData::m_userData = first;
  ExternalData::SaveAnonUserData();

  // Plays the part of a new process: what was loaded is forgotten while the files stay, so the
  // second load has to come from disk.
  ResetLaunch();
  AnonymusUserData second = ExternalData::LoadUserData();
  EXPECT_FALSE(ExternalData::IsFirstLaunch());
  EXPECT_EQ(second.UUID(), first.UUID());

  // Two fresh installations get different ids.
  EXPECT_NE(ExternalData::NewUuid(), ExternalData::NewUuid());
}

TEST_F(SavedDataTest, LegacyKeysAreTakenOverWhenFilesAreMissing) {
  auto& prefs = platform::PrefStore::Main();
  // The keys a legacy installation left behind. There is none for the inter count, which therefore
  // has to come out as 0 below.
  prefs.SetString("UUID", "legacy-user-id");
  prefs.SetInt("cStatus", 2);
  prefs.SetInt("levelCount", 7);
  prefs.SetInt("rewardCount", 3);

  ExternalData::m_userData = ExternalData::LoadUserData();
  // A legacy id does not make this a later launch: what counts is the user file, and there is none
  // yet.
  EXPECT_TRUE(ExternalData::IsFirstLaunch());
  EXPECT_EQ(ExternalData::AnonUserData().UUID(), "legacy-user-id");
  EXPECT_EQ(ExternalData::AnonUserData().ConsentStaus(), ConsentValue::declined);
  ExternalData::SaveAnonUserData();
  // Both the id and the declined answer move into the file, so the player is not given a new
  // identity or asked afresh.
  EXPECT_EQ(DecodeRecord(ReadFile(UserFile())), R"({"m_uuid":"legacy-user-id","m_consentSatus":2})");

  // The statistics are written at once when they are first loaded.
  EXPECT_EQ(ExternalData::StatsData().LevelCount(), 7);
  EXPECT_EQ(DecodeRecord(ReadFile(StatsFile())), R"({"m_levelCount":7,"m_interCount":0,"m_rewardCount":3})");
  // Taking over the old keys must not leave this one behind as a side effect.
  EXPECT_FALSE(prefs.HasKey("InitSended"));
}

TEST_F(SavedDataTest, CustomIdOnlyOnAFreshInstallation) {
  // The call also makes the record current: the save below works without an assignment to
  // m_userData.
  EXPECT_EQ(ExternalData::CreateUserDataWithCustomID("host-id").UUID(), "host-id");
  ExternalData::SaveAnonUserData();
  ResetLaunch();
  // The stored id wins over the caller's, so a player keeps one identity even if the host later
  // passes another.
  EXPECT_EQ(ExternalData::CreateUserDataWithCustomID("another-id").UUID(), "host-id");
  EXPECT_TRUE(Logged("UserDataFile Alredy Exist!", V_LogType::Warning));
}

TEST_F(SavedDataTest, ConsentAnswerIsFinal) {
  // Status 0 still accepts an answer; the first update settles it and the second is refused with
  // an error in the log.
  AnonymusUserData u("id", 0);
  u.UpdateConsentStatus(ConsentValue::declined);
  u.UpdateConsentStatus(ConsentValue::accepted);
  EXPECT_EQ(u.ConsentStaus(), ConsentValue::declined);
  EXPECT_TRUE(Logged("Consent value alredy set and cannot be changed!", V_LogType::Error));
}

// Each damaged file is reported with its name, kept under a new name and treated as missing.
TEST_F(SavedDataTest, DamagedFilesAreMovedAsideAndTreatedAsMissing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cases fail at successive stages of reading. The short one announces 0x5c = 92 characters
  // but has 12, the next has no length byte at all, then the Base64, the JSON text, its shape and
  // its fields are wrong in turn. The same bytes serve for both files.
  const std::vector<Case> cases = {
      {"short", std::string("\x5c", 1) + "eyJtX3V1aWQi"},
      {"empty", ""},
      {"bad base64", WriteLengthPrefixed("!!!!not base64!!!!")},
      {"bad json", EncodeRecord("{\"m_uuid\": ")},
      {"wrong shape", EncodeRecord("[1, 2, 3]")},
      {"missing fields", EncodeRecord("{\"m_uuid\":\"x\"}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLaunch();
    // Without this, an error logged by an earlier case could satisfy the checks of this one.
    logged_.clear();
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e.path());
    WriteFile(UserFile(), c.bytes);
    WriteFile(StatsFile(), c.bytes);

    AnonymusUserData u = ExternalData::LoadUserData();
    EXPECT_TRUE(ExternalData::IsFirstLaunch());
    EXPECT_EQ(u.UUID().size(), 36u);
    EXPECT_TRUE(Logged(UserFile(), V_LogType::Error));
    // The first access loads the statistics file, so the damage is found and reported here and not
    // at LoadUserData.
    EXPECT_EQ(ExternalData::StatsData().LevelCount(), 0);
    EXPECT_TRUE(Logged(StatsFile(), V_LogType::Error));

    int aside = 0;
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) {
        ++aside;
        EXPECT_EQ(ReadFile(e.path().string()), c.bytes);
      }
    // One copy for the user file and one for the statistics, each with its bytes unchanged.
    EXPECT_EQ(aside, 2);
    // Unlike the statistics, a replaced user record reaches the disk only with a save.
    EXPECT_FALSE(fs::exists(UserFile()));
    // The statistics were written afresh, and a start-up can save the user record again.
    EXPECT_EQ(DecodeRecord(ReadFile(StatsFile())), R"({"m_levelCount":0,"m_interCount":0,"m_rewardCount":0})");
    ExternalData::m_userData = u;
    ExternalData::SaveAnonUserData();
    EXPECT_TRUE(ExternalData::ReadAnonUserDataFromFile());
    // The saved file is read-only. It is removed so that the next case can write its damaged bytes
    // under that name.
    fs::permissions(UserFile(), fs::perms::owner_all);
    fs::remove(UserFile());
  }
}

// Collects the paths first, so callers can delete the files once the scan is over. The order is
// whatever the directory gives.
std::vector<std::string> MovedAside(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

// A record file is a few dozen bytes. One above 1 MiB is damaged: it is moved aside without being
// read whole, and a record at its start is kept in a fresh file (the user id above all).
TEST_F(SavedDataTest, OversizedFilesAreMovedAsideKeepingTheRecordAtTheirStart) {
  const std::string user = EncodeRecord(R"({"m_uuid":"123e4567-e89b-42d3-a456-426614174000","m_consentSatus":1})");
  const std::string stats = EncodeRecord(R"({"m_levelCount":7,"m_interCount":1,"m_rewardCount":2})");
  // The file starts with `head` and is extended with zeros to `size`; `kept` tells whether the
  // record in `head` must survive.
  struct Case {
    const char* what;
    bool userFile;
    std::string head;
    uintmax_t size;
    bool kept;
  };
  // The limit is 1 << 20 = 1048576 bytes, so the second case is the smallest size that is refused.
  // The last one begins with bytes that form no record.
  const std::vector<Case> cases = {
      {"a user file of 300 MB behind its record", true, user, 300u << 20, true},
      {"a user file just over 1 MiB", true, user, (1u << 20) + 1, true},
      {"a user file of 2 MiB of zeros", true, "", 2u << 20, false},
      {"a statistics file of 300 MB behind its record", false, stats, 300u << 20, true},
      {"a statistics file of 2 MiB of junk", false, "junk", 2u << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLaunch();
    logged_.clear();
    for (const auto& a : MovedAside(dir_)) fs::remove(a);
    const std::string file = c.userFile ? UserFile() : StatsFile();
    // A rescued user file from the case before is read-only and would block the write below.
    if (fs::exists(file)) fs::permissions(file, fs::perms::owner_all);
    WriteFile(file, c.head);
    fs::resize_file(file, c.size);  // sparse: cheap to make, as slow as a real one to read whole

    if (c.userFile) {
      AnonymusUserData u = ExternalData::LoadUserData();
      // A rescued record counts as an earlier launch, so the player keeps both id and answer.
      EXPECT_EQ(ExternalData::IsFirstLaunch(), !c.kept);
      if (c.kept) {
        EXPECT_EQ(u.UUID(), "123e4567-e89b-42d3-a456-426614174000");
        EXPECT_EQ(u.ConsentStaus(), ConsentValue::accepted);
        // No save was called: loading alone puts the rescued record back on disk, already
        // read-only.
        EXPECT_EQ(ReadFile(file), user) << "the record alone, in a fresh file";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
      } else {
        EXPECT_NE(u.UUID(), "123e4567-e89b-42d3-a456-426614174000");
        EXPECT_FALSE(fs::exists(file));
      }
    } else {
      EXPECT_EQ(ExternalData::StatsData().LevelCount(), c.kept ? 7 : 0);
      EXPECT_EQ(ExternalData::StatsData().RewardCount(), c.kept ? 2 : 0);
      EXPECT_EQ(DecodeRecord(ReadFile(file)), c.kept ? R"({"m_levelCount":7,"m_interCount":1,"m_rewardCount":2})"
                                                     : R"({"m_levelCount":0,"m_interCount":0,"m_rewardCount":0})");
    }
    EXPECT_TRUE(Logged(file + " is damaged (it is larger than 1 MiB)", V_LogType::Error));
    const auto aside = MovedAside(dir_);
    // Must hold before aside[0] is used below.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), c.size) << "kept whole";
  }

  // Exactly 1 MiB is still a record file.
  ResetLaunch();
  for (const auto& a : MovedAside(dir_)) fs::remove(a);
  WriteFile(StatsFile(), stats);
  // The limit itself is allowed. The zeros behind the record are ignored because the length prefix
  // ends it.
  fs::resize_file(StatsFile(), 1u << 20);
  EXPECT_EQ(ExternalData::StatsData().LevelCount(), 7);
  EXPECT_TRUE(MovedAside(dir_).empty());
}

TEST_F(SavedDataTest, DamagedFilesInTheSameSecondKeepEveryCopy) {
  // Nothing is saved between the rounds, so each one finds the name free again and adds one more
  // damaged file.
  for (int i = 0; i < 3; ++i) {
    ResetLaunch();
    WriteFile(UserFile(), "damaged user file " + std::to_string(i));
    EXPECT_TRUE(ExternalData::LoadUserData().UUID().size() == 36u);
  }
  std::set<std::string> contents;
  for (const auto& a : MovedAside(dir_)) contents.insert(ReadFile(a));
  // Three different contents mean that no later copy took the name of an earlier one. A set is
  // compared because directory order is not fixed.
  EXPECT_EQ(contents, (std::set<std::string>{"damaged user file 0", "damaged user file 1", "damaged user file 2"}));
}

// Each write makes a whole new file and renames it over the old one: a run killed before the rename
// leaves the old file and a spare that the next write replaces; the file keeps its permissions.
TEST_F(SavedDataTest, RecordFilesAreReplacedWholeAndKeepTheirPermissions) {
  // The stale spare is made read-only as well, so the write has to replace it and cannot count on
  // opening it.
  WriteFile(UserFile() + ".new", "left by a killed run");
  fs::permissions(UserFile() + ".new", fs::perms::owner_read);
  ExternalData::m_userData = AnonymusUserData("123e4567-e89b-42d3-a456-426614174000", 1);
  ExternalData::SaveAnonUserData();
  EXPECT_EQ(ReadFile(UserFile()).substr(1), kUserB64);
  EXPECT_EQ(fs::status(UserFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(UserFile() + ".new"));

  ExternalData::m_statsData = AnonStatisticsData(4, 0, 0);
  ExternalData::SaveStatsToFile();
  // Sets a mode of the test's own. A rename brings in the new file's mode, so this one survives
  // only if it is carried over before the swap.
  fs::permissions(StatsFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  // StatsData gives access to the live record, so the count goes from 4 to 5 in what the next line
  // saves.
  ExternalData::StatsData().CountNewLevel();
  ExternalData::SaveStatsToFile();
  EXPECT_EQ(fs::status(StatsFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(DecodeRecord(ReadFile(StatsFile())), R"({"m_levelCount":5,"m_interCount":0,"m_rewardCount":0})");
  EXPECT_FALSE(fs::exists(StatsFile() + ".new"));
}

TEST(SavedDataCounts, StopAtTheLargestCount) {
  // One count starts at the limit and one just below it: the second rises once and then stays,
  // where a plain increment would overflow a signed integer. The third shows that the counts are
  // independent.
  AnonStatisticsData s(INT32_MAX, INT32_MAX - 1, 0);
  EXPECT_EQ(s.CountNewLevel(), INT32_MAX);
  EXPECT_EQ(s.CountNewInter(), INT32_MAX);
  EXPECT_EQ(s.CountNewInter(), INT32_MAX);
  EXPECT_EQ(s.CountNewReward(), 1);
}

}  // namespace

namespace {

// The SDK's files in the folder, the test's own trace left out.
uintmax_t FolderBytes(const std::string& dir) {
  // Copies moved aside are in the sum too, so a launch that leaves another one behind shows up as
  // growth.
  uintmax_t total = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "trace.jsonl") total += e.file_size();
  return total;
}

// An id of a megabyte, from the legacy key, a caller or an earlier launch's file, is damage: the file is
// moved aside once, a new id is made and kept, and further launches leave the folder as it is.
TEST_F(SavedDataTest, AnOversizedUserIdIsReplacedOnceAndTheFolderStopsGrowing) {
  const std::string huge(1 << 20, 'u');
  struct Case {
    const char* what;
    bool legacyKey;         // the id is under the legacy key "UUID"
    std::string fileBytes;  // else the user file's bytes ("" for none)
    bool custom;            // the start names its own id
    size_t movedAside;
  };
  // Base64 adds a third. The full id makes a file above 1 MiB, refused by its size, while 600000
  // characters make about 800 KB, which passes that limit and is refused for the id itself. An id
  // of 257 characters is the shortest that is too long. A copy is moved aside just where a file
  // existed.
  const std::vector<Case> cases = {
      {"a legacy id, no file yet", true, "", false, 0},
      {"a legacy id and the 1.3 MB file an earlier launch wrote of it", true,
       EncodeRecord(R"({"m_uuid":")" + huge + R"(","m_consentSatus":1})"), false, 1},
      {"a file of 600 KB holding the id", false,
       EncodeRecord(R"({"m_uuid":")" + huge.substr(0, 600000) + R"(","m_consentSatus":1})"), false, 1},
      {"an id one past the limit", false, EncodeRecord(R"({"m_uuid":")" + huge.substr(0, 257) + R"(","m_consentSatus":1})"),
       false, 1},
      {"a caller's id on a fresh installation", false, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLaunch();
    logged_.clear();
    for (const auto& a : MovedAside(dir_)) fs::remove(a);
    if (fs::exists(UserFile())) {
      fs::permissions(UserFile(), fs::perms::owner_all);
      fs::remove(UserFile());
    }
    if (!c.fileBytes.empty()) WriteFile(UserFile(), c.fileBytes);

    std::string firstId;
    uintmax_t size = 0;
    // The first launch replaces the id; the two after it must find the new one and change nothing.
    for (int launch = 0; launch < 3; ++launch) {
      SCOPED_TRACE("launch " + std::to_string(launch));
      ResetLaunch();
      // Set before each launch, so the huge key is there again when the file already holds a good
      // id, which has to win.
      if (c.legacyKey) platform::PrefStore::Main().SetString("UUID", huge);
      const std::string id = c.custom ? ExternalData::CreateUserDataWithCustomID(huge).UUID()
                                      : ExternalData::AnonUserData().UUID();
      ExternalData::SaveAnonUserData();
      // 32 hex digits and four hyphens: a newly made id, not a shortened form of the huge one.
      EXPECT_EQ(id.size(), 36u);
      if (launch == 0) {
        firstId = id;
        size = FolderBytes(dir_);
      } else {
        EXPECT_EQ(id, firstId) << "the new id is kept";
        EXPECT_EQ(FolderBytes(dir_), size) << "no launch grows the folder";
      }
      EXPECT_EQ(MovedAside(dir_).size(), c.movedAside) << "moved aside once";
      // A record with a 36-character id takes 93 bytes, so this bound leaves no room for the huge
      // id.
      EXPECT_LT(fs::file_size(UserFile()), 200u);
    }
  }
}

}  // namespace
