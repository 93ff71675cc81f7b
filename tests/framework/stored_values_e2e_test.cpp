// The built game on stores it did not write: a file that is not its own store is moved aside and
// reported, stored numbers beyond their range are clamped with a warning (never to 0 when merely too
// large), and every time the game starts, plays a level to the win and stores the progress after it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "platform/core/prefs.h"
#include "support/built_game.h"
#include "support/level_scripts.h"

namespace fs = std::filesystem;

namespace {

// Runs the built game on databases prepared with odd contents and checks that it still plays and
// saves. Each case lists SQL for the store, a log line to find, whether the file must be moved
// aside, and checks on values after the win. The one parameterized test writes the store, plays
// the scripted level in a separate run, then compares the traced states, the log, the files left
// in the data folder and the stored numbers. The order matters: the store is closed before the
// game starts, and is reopened only after the game has ended.
constexpr const char* kOwnTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value)";
// The value a stored number above the 32-bit range is cut to when read, before any narrower limit
// of its own applies.
constexpr int kMax = std::numeric_limits<int>::max();

using namespace testing_support::scripts;

// Wins the level, deploying two soldier squads at the first point on the way, and goes on to the next.
const std::string kPlay = std::string(kStartLevel) + R"(wait 2.5
click MainCanvas/OverlayPopup/**/Item0
wait 2.5
click MainCanvas/OverlayPopup/**/Item0
wait 1
)" + kWinAtOnce + kNextLevel;

struct Case {
  const char* name;
  // Run one by one in this order, so the table must be created before rows are inserted.
  std::vector<std::string> sql;  // the store as the game finds it
  const char* logged;            // a line of the log that tells what was wrong
  // True when the game must put the file away and start a new store, which loses what the old one
  // held.
  bool movedAside;
  // What the store holds after the won level: key and the expected value, or a check of it.
  std::vector<std::pair<const char*, std::function<bool(int)>>> after;
};

std::function<bool(int)> Is(int v) {
  // Captures v by value, so the check stays valid after this call has returned.
  return [v](int got) { return got == v; };
}

// The expected values follow from what the game could read, plus the win. A store moved aside
// loses its 300 coins, so 500 is the win's gain alone, while 1234.6 is kept as 1235 and ends at
// 1735. A wallet of 2 to the 40th is first cut to 2147483647, then to 999999, and the win does not
// lift it further. The largest level number stays where it is after the win instead of wrapping
// round.
const Case kCases[] = {
    {"KeyColumnAllowsNull",
     {"CREATE TABLE prefs (key TEXT PRIMARY KEY, value)", "INSERT INTO prefs VALUES ('CoinsCount', 300)"},
     "cannot be read as the game's own (its key column allows NULL)",
     true,
     {{"CoinsCount", Is(500)}, {"LevelNumber", Is(1)}}},
    {"NullKeyRow",
     {"CREATE TABLE prefs (key TEXT PRIMARY KEY, value)", "INSERT INTO prefs VALUES (NULL, 1)"},
     "its key column allows NULL",
     true,
     {{"LevelNumber", Is(1)}}},
    {"KeyThatIsNotText",
     {kOwnTable, "INSERT INTO prefs VALUES (x'4c6576656c4e756d626572', 5)"},
     "a key is not text",
     true,
     {{"LevelNumber", Is(1)}}},
    {"OtherColumns",
     {"CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value, written)"},
     "3 columns",
     true,
     {{"LevelNumber", Is(1)}}},
    {"WalletOf2To40",
     {kOwnTable, "INSERT INTO prefs VALUES ('CoinsCount', 1099511627776)"},
     "Stored \"CoinsCount\" = 2147483647 is out of range; using 999999",
     false,
     {{"CoinsCount", Is(999999)}}},
    {"WalletAsARealNumber",
     {kOwnTable, "INSERT INTO prefs VALUES ('CoinsCount', 1234.6)"},
     "Stored \"CoinsCount\" holds the real number 1234.6 where an integer is expected; reading 1235",
     false,
     {{"CoinsCount", Is(1235 + 500)}}},
    {"IncomeLevelOf2To40",
     {kOwnTable, "INSERT INTO prefs VALUES ('LevelCoin', 1099511627776)"},
     "Stored \"LevelCoin\" holds 1099511627776, beyond a 32-bit integer; reading 2147483647",
     false,
     {{"LevelCoin", Is(kMax)}, {"CoinsCount", Is(999999)}}},
    {"AMillionSoldiersInASquad",
     {kOwnTable, "INSERT INTO prefs VALUES ('soldierInSquad', 1000000)"},
     "Stored \"soldierInSquad\" = 1000000 is out of range; using 10",
     false,
     {{"soldierInSquad", Is(10)}}},
    {"TheLargestLevelNumber",
     {kOwnTable, "INSERT INTO prefs VALUES ('LevelNumber', 2147483647)"},
     "",
     false,
     {{"LevelNumber", Is(kMax)}, {"CoinsCount", Is(500)}}},
    {"EnergyLevelOfInfinity",
     {kOwnTable, "INSERT INTO prefs VALUES ('LevelEnergy', 9e999)"},
     "Stored \"LevelEnergy\" = 2147483647 is out of range; using 18",
     false,
     {{"LevelEnergy", Is(18)}}},
    {"ABoughtFlagOf2To40",
     {kOwnTable, "INSERT INTO prefs VALUES ('OpenSwat', 1099511627776)"},
     "Stored \"OpenSwat\" holds 1099511627776",
     false,
     {{"OpenSwat", Is(1)}}},
    {"CardsOfMinus2To40",
     {kOwnTable, "INSERT INTO prefs VALUES ('CardVeteran', -1099511627776)"},
     "Stored \"CardVeteran\" = -2147483648 is out of range; using 0",
     false,
     {{"CardVeteran", [](int v) { return v >= 2 && v <= 4; }}}},
    {"TextWhereTheLevelNumberShouldBe",
     {kOwnTable, "INSERT INTO prefs VALUES ('LevelNumber', 'three')"},
     "Stored \"LevelNumber\" holds text where an integer is expected; reading the default 0",
     false,
     {{"LevelNumber", Is(1)}}},
};

// GoogleTest picks this up by its name and argument types and prints the case name in failures
// instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoredValues : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Process id and case name together give each case its own folder, even when cases run in
    // parallel.
    dir_ = fs::temp_directory_path() / ("convoy-stored-" + std::to_string(::getpid()) + "-" + GetParam().name);
    // Clears what an interrupted run with the same name may have left, so old files cannot be
    // counted below.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(StoredValues, TheGameStartsPlaysAndStoresSaneProgress) {
  const Case& c = GetParam();
  const std::string file = (dir_ / "data" / "prefs.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (const auto& statement : c.sql)
    ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
  // Closes the connection so that the game is the one to open the file next.
  sqlite3_close(db);

  // The fixed seed keeps the run repeatable.
  auto run = testing_support::RunBuiltGame(dir_, "play", kPlay, "--seed 11");
  ASSERT_EQ(run.status, 0) << run.log;
  std::vector<std::string> states;
  for (const auto& j : run.trace)
    if (j["kind"] == "state") states.push_back(j["name"]);
  // The whole sequence is compared: the second LoadLevelState and GameReadyState show that the
  // next level was reached after the win.
  EXPECT_EQ(states, (std::vector<std::string>{"BootstrapState", "LoadLevelState", "GameReadyState", "GameplayState",
                                              "WinState", "LoadLevelState", "GameReadyState"}))
      << "won and on to the next level";
  // A case with no log line to look for skips this check.
  if (*c.logged) {
    EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
  }

  int aside = 0;
  // A match of rfind at position 0 means that the name starts with the prefix, whatever follows
  // it.
  for (const auto& e : fs::directory_iterator(dir_ / "data"))
    if (e.path().filename().string().rfind("prefs.sqlite.corrupt-", 0) == 0) ++aside;
  EXPECT_EQ(aside, c.movedAside ? 1 : 0);

  platform::PrefStore store;
  // Opens the original path, so in the moved-aside cases this is the new store the game made in
  // its place.
  ASSERT_TRUE(store.Open(file));
  EXPECT_TRUE(store.MovedAside().empty()) << "the game leaves a store it can read";
  for (const auto& [key, check] : c.after) {
    // Checked first, so that a missing key cannot pass by reading as a default.
    ASSERT_TRUE(store.HasKey(key)) << key;
    EXPECT_TRUE(check(store.GetInt(key))) << key << " = " << store.GetInt(key);
  }
}

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(OddStores, StoredValues, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
