// The preference store: typed values, saves that survive a killed process, batched saves, a file that
// is not the game's own store moved aside, and stored numbers beyond their type.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/prefs.h"

using platform::PrefStore;
namespace fs = std::filesystem;

namespace {

// Gives each test its own directory, which holds the store file and the log; tests that prepare a
// file on disk do so before they open a PrefStore on it.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in different processes
    // out of each other's files.
    dir_ = fs::temp_directory_path() / ("convoy-prefs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "prefs.sqlite").string();
  }
  void TearDown() override {
    // The log file lies inside dir_, so the log is shut down before the directory is removed.
    platform::log::Shutdown();
    fs::remove_all(dir_);
  }

  // Writes a store file the way another program (or a damaged disk) could leave it.
  void MakeStore(const std::vector<std::string>& sql) {
    // Goes through SQLite directly, not PrefStore, so a test can build layouts the store would
    // refuse. A failed ASSERT here only leaves this helper; the calling test runs on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    for (const auto& statement : sql) {
      char* err = nullptr;
      EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err), SQLITE_OK) << statement << ": " << err;
      // On success err is still null, which sqlite3_free accepts.
      sqlite3_free(err);
    }
    sqlite3_close(db);
  }
  // Returns the raw bytes, so copies can be compared exactly. A file that cannot be opened reads
  // as an empty string.
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Everything the log received since the test began.
  std::string Log() {
    // The log is shut down before its file is read and started again afterwards, so the rest of
    // the test can still log.
    platform::log::Shutdown();
    const std::string text = Read((dir_ / "convoy.log").string());
    platform::log::Init(dir_.string(), true);
    return text;
  }
  // Called before the store is opened, so that what Open reports is in the log too.
  void StartLog() { platform::log::Init(dir_.string(), true); }

  fs::path dir_;
  std::string file_;
};

// The one layout these tests expect the store to accept as its own. Cases that start from it go
// wrong only through what is added: a row, a trigger, an index or a table option.
constexpr const char* kOwnTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value)";

// Three stores use the same file in turn: the first writes, the second reads and deletes, the
// third checks what the second left on disk.
TEST_F(PrefsTest, TypedValuesAndDefaults) {
  PrefStore s;
  ASSERT_TRUE(s.Open(file_));
  s.SetInt("a", 5);
  s.SetFloat("f", 1.5f);
  // Quotes and SQL inside a value must come back unchanged; pasted into a statement as they are,
  // they would end the literal early.
  s.SetString("s", "it's \"quoted\"; DROP TABLE prefs; --");
  EXPECT_EQ(s.GetInt("a"), 5);
  EXPECT_EQ(s.GetInt("missing", 7), 7);
  EXPECT_EQ(s.GetInt("f", -1), 2) << "a real number read as an int is rounded";
  EXPECT_TRUE(s.HasKey("s"));
  ASSERT_TRUE(s.Save());
  s.Close();

  PrefStore t;
  ASSERT_TRUE(t.Open(file_));
  EXPECT_EQ(t.GetInt("a"), 5);
  EXPECT_FLOAT_EQ(t.GetFloat("f"), 1.5f);
  EXPECT_EQ(t.GetString("s"), "it's \"quoted\"; DROP TABLE prefs; --");
  t.DeleteKey("a");
  t.Save();
  EXPECT_FALSE(t.HasKey("a"));
  t.DeleteAll();
  // Set after DeleteAll but saved together with it: the old keys must go and this one must stay,
  // so the order of the two calls counts.
  t.SetInt("after", 1);
  t.Save();
  t.Close();

  PrefStore u;
  ASSERT_TRUE(u.Open(file_));
  EXPECT_FALSE(u.HasKey("s"));
  EXPECT_EQ(u.GetInt("after"), 1);
}

TEST_F(PrefsTest, UnsavedChangesAreNotOnDisk) {
  {
    // The inner scope destroys the store with a change still pending, which shows that the
    // destructor does not save it.
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    s.SetInt("saved", 1);
    s.Save();
    s.SetInt("unsaved", 2);
  }
  PrefStore t;
  ASSERT_TRUE(t.Open(file_));
  EXPECT_EQ(t.GetInt("saved"), 1);
  EXPECT_FALSE(t.HasKey("unsaved"));
}

TEST_F(PrefsTest, ValuesSurviveAProcessKilledRightAfterSave) {
  // Each round opens the file the last killed process left. The stored number changes with the
  // round, so a stale value shows: round 2 must read 2, not 1.
  for (int round = 0; round < 3; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PrefStore s;
      // The child leaves through _exit, never by returning, because the fixture's TearDown would
      // delete the directory the parent still needs. The codes 3, 4 and 5 tell which step was
      // reached.
      if (!s.Open(file_)) ::_exit(3);
      s.SetInt("round", round);
      s.SetString("name", "r" + std::to_string(round));
      if (!s.Save()) ::_exit(4);
      ::kill(::getpid(), SIGKILL);  // no destructors, no close
      ::_exit(5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    PrefStore t;
    ASSERT_TRUE(t.Open(file_));
    // With -1 as the default, a missing key cannot pass for round 0.
    EXPECT_EQ(t.GetInt("round", -1), round);
    EXPECT_EQ(t.GetString("name"), "r" + std::to_string(round));
  }
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndTheStoreStartsFresh) {
  {
    std::ofstream f(file_, std::ios::binary);
    f << "this is not a database, but it is somebody's file";
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(file_));
  EXPECT_FALSE(s.MovedAside().empty());
  EXPECT_TRUE(fs::exists(s.MovedAside()));
  EXPECT_FALSE(s.HasKey("anything"));
  s.SetInt("fresh", 1);
  EXPECT_TRUE(s.Save());
  std::ifstream kept(s.MovedAside());
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "this is not a database, but it is somebody's file");
}

TEST_F(PrefsTest, SavesInsideABatchReachTheFileTogetherWhenItEnds) {
  PrefStore s;
  ASSERT_TRUE(s.Open(file_));
  {
    // Inside a batch Save returns true but writes nothing yet. The end of the inner batch must not
    // write either; only the end of the outermost one does.
    PrefStore::Batch one(s);
    s.SetInt("CoinsCount", 700);
    EXPECT_TRUE(s.Save());
    {
      PrefStore::Batch inner(s);
      s.SetInt("LevelNumber", 3);
      s.Save();
    }
    // A second store on the same file sees only what has reached the disk, not what the first
    // holds in memory.
    PrefStore other;
    ASSERT_TRUE(other.Open(file_));
    EXPECT_FALSE(other.HasKey("CoinsCount")) << "held until the outermost batch ends";
    EXPECT_FALSE(other.HasKey("LevelNumber"));
  }
  PrefStore other;
  ASSERT_TRUE(other.Open(file_));
  EXPECT_EQ(other.GetInt("CoinsCount"), 700);
  EXPECT_EQ(other.GetInt("LevelNumber"), 3);
}

// Files the game cannot read as its own store: each is moved aside byte for byte and reported with
// the reason, and the game gets a fresh store that keeps what it saves.
TEST_F(PrefsTest, AFileThatIsNotTheGamesOwnStoreIsMovedAsideAndReported) {
  struct Case {
    const char* what;
    std::vector<std::string> sql;
    // A part of the logged message that names what was wrong, so a file refused for some other
    // reason fails its case.
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a key column that allows NULL, with a NULL key",
       {"CREATE TABLE prefs (key TEXT PRIMARY KEY, value)", "INSERT INTO prefs VALUES (NULL, 1)",
        "INSERT INTO prefs VALUES ('CoinsCount', 5)"},
       "allows NULL"},
      {"a key column that allows NULL", {"CREATE TABLE prefs (key TEXT PRIMARY KEY, value)"}, "allows NULL"},
      {"other columns", {"CREATE TABLE prefs (name TEXT PRIMARY KEY NOT NULL, value, extra)"}, "3 columns"},
      {"no value column", {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL)"}, "1 columns"},
      {"a renamed key column", {"CREATE TABLE prefs (name TEXT PRIMARY KEY NOT NULL, value)"}, "key column"},
      {"a typed value column", {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER)"}, "value column"},
      {"no primary key", {"CREATE TABLE prefs (key TEXT NOT NULL, value)"}, "key column"},
      {"a key that is not text", {kOwnTable, "INSERT INTO prefs VALUES (x'00ff', 1)"}, "a key is not text"},
      {"a trigger that refuses saves",
       {kOwnTable, "CREATE TRIGGER no_saves BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END"},
       "trigger no_saves"},
      {"a unique index on the values", {kOwnTable, "CREATE UNIQUE INDEX one_each ON prefs (value)"}, "index one_each"},
      {"a check on the values", {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value CHECK (value < 9))"},
       "not laid out as the game makes it"},
      {"a unique value column", {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value UNIQUE)"},
       "index sqlite_autoindex_prefs_2"},
      {"no row ids", {std::string(kOwnTable) + " WITHOUT ROWID"}, "not laid out as the game makes it"},
      {"a view in the table's place", {"CREATE TABLE t (key, value)", "CREATE VIEW prefs AS SELECT * FROM t"}, "a view"},
      {"another program's database", {"CREATE TABLE songs (title)"}, "no prefs table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MakeStore opens an existing file as it is, so the last case's table would make CREATE TABLE
    // fail.
    fs::remove(file_);
    MakeStore(c.sql);
    // Taken before Open, as the reference for the copy that is moved aside.
    const std::string bytes = Read(file_);
    StartLog();
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    ASSERT_FALSE(s.MovedAside().empty());
    EXPECT_EQ(Read(s.MovedAside()), bytes) << "the copy is kept as it was";
    const std::string log = Log();
    EXPECT_NE(log.find(file_), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find(s.MovedAside()), std::string::npos) << log;
    EXPECT_TRUE(s.Values().empty());
    s.SetInt("CoinsCount", 42);
    EXPECT_TRUE(s.Save());
    s.Close();
    PrefStore again;
    ASSERT_TRUE(again.Open(file_));
    // The store must accept the file it has just made, or it would drop the player's values at
    // each start.
    EXPECT_TRUE(again.MovedAside().empty());
    EXPECT_EQ(again.GetInt("CoinsCount"), 42);
    fs::remove(s.MovedAside());
  }
}

TEST_F(PrefsTest, DamagedPagesAndNonFilesAreMovedAsideToo) {
  // A store whose pages were overwritten on disk.
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    // 400 values of 200 bytes make at least 80,000 bytes, so the file runs well past the second
    // page that is overwritten below.
    for (int i = 0; i < 400; ++i) s.SetString("key" + std::to_string(i), std::string(200, 'x'));
    ASSERT_TRUE(s.Save());
  }
  {
    std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
    // The first page, with the file header, stays whole, so the file still looks like a database
    // and the damage shows only when later pages are read.
    f.seekp(4096);  // the second page, its header first
    const std::string junk(4096, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(file_));
  EXPECT_FALSE(s.MovedAside().empty());
  s.SetInt("a", 1);
  ASSERT_TRUE(s.Save());
  s.Close();
  // A header that claims a file format newer than any reader knows.
  {
    std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
    // Bytes 18 and 19 of an SQLite header are the write and read format versions; 1 and 2 are the
    // known values.
    f.seekp(18);
    f.write("\x03\x03", 2);
  }
  PrefStore u;
  ASSERT_TRUE(u.Open(file_));
  EXPECT_FALSE(u.MovedAside().empty());
  u.Close();
  // A folder where the store file should be.
  fs::remove(file_);
  // The subfolder makes the folder non-empty, and finding it again below shows that the folder was
  // moved whole.
  fs::create_directories(fs::path(file_) / "inside");
  PrefStore t;
  ASSERT_TRUE(t.Open(file_));
  ASSERT_FALSE(t.MovedAside().empty());
  EXPECT_TRUE(fs::is_directory(fs::path(t.MovedAside()) / "inside"));
  t.SetInt("a", 1);
  EXPECT_TRUE(t.Save());
}

TEST_F(PrefsTest, DamagedStoresInTheSameSecondKeepEveryCopy) {
  // A set drops repeated names, so a size of 3 proves that each copy got its own.
  std::set<std::string> asides;
  for (int i = 0; i < 3; ++i) {
    std::ofstream(file_, std::ios::binary) << "damaged store number " << i;
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    ASSERT_FALSE(s.MovedAside().empty());
    asides.insert(s.MovedAside());
  }
  ASSERT_EQ(asides.size(), 3u);
  std::set<std::string> contents;
  for (const auto& a : asides) contents.insert(Read(a));
  EXPECT_EQ(contents, (std::set<std::string>{"damaged store number 0", "damaged store number 1",
                                             "damaged store number 2"}));
}

// Numbers the file holds beyond what a read asks for: the nearest value the type holds (never 0 for
// a number that is merely too large), with a warning; what is not a number reads as the default.
TEST_F(PrefsTest, StoredNumbersBeyondTheirTypeReadAsTheNearestValueWithAWarning) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* stored;  // an SQL literal
    int read;            // GetInt with default 7
    bool present;
    const char* warning;  // "" for none
  };
  // 1099511627776 is 2^40, whose low 32 bits are all zero: cutting it down would give 0, where the
  // nearest int is 2147483647. Halves round away from zero, so -2.5 gives -3. SQLite reads -9e999
  // as minus infinity. Text is not parsed, so '500' gives the default 7 though its key is present,
  // while a blob or NULL counts as no key at all.
  const std::vector<Case> cases = {
      {"42", 42, true, ""},
      {"1099511627776", kMax, true, "beyond a 32-bit integer"},
      {"-1099511627776", kMin, true, "beyond a 32-bit integer"},
      {"9223372036854775807", kMax, true, "beyond a 32-bit integer"},
      {"1234.6", 1235, true, "real number 1234.6"},
      {"-2.5", -3, true, "real number"},
      {"1e300", kMax, true, "real number"},
      {"-9e999", kMin, true, "real number"},
      {"'500'", 7, true, "holds text"},
      {"x'0102'", 7, false, "no number or text"},
      {"NULL", 7, false, "no number or text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fs::remove(file_);
    // The value column has no declared type, so SQLite keeps each literal as written; an INTEGER
    // column would turn '500' into a number.
    MakeStore({kOwnTable, std::string("INSERT INTO prefs VALUES ('CoinsCount', ") + c.stored + ")"});
    StartLog();
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    EXPECT_TRUE(s.MovedAside().empty()) << "one odd value is no reason to drop the store";
    EXPECT_EQ(s.HasKey("CoinsCount"), c.present);
    EXPECT_EQ(s.GetInt("CoinsCount", 7), c.read);
    const std::string log = Log();
    if (*c.warning) {
      EXPECT_NE(log.find("\"CoinsCount\""), std::string::npos) << log;
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("CoinsCount"), std::string::npos) << log;
    }
  }
  // Read, not written: the file keeps the wide number.
  fs::remove(file_);
  MakeStore({kOwnTable, "INSERT INTO prefs VALUES ('CoinsCount', 1099511627776)"});
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(file_));
    // Saving another key must not write CoinsCount back cut to 32 bits.
    s.SetInt("other", 1);
    s.Save();
  }
  PrefStore t;
  ASSERT_TRUE(t.Open(file_));
  // std::get throws if the value is held as another type, so this checks the stored type as well
  // as the number.
  EXPECT_EQ(std::get<int64_t>(t.Values().at("CoinsCount")), int64_t{1} << 40);
  // A power of two fits a float exactly, so nothing is lost here.
  EXPECT_FLOAT_EQ(t.GetFloat("CoinsCount"), 1099511627776.f);
}

}  // namespace
