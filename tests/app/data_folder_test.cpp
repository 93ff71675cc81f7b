// The data folder belongs to one run at a time, and a folder the game cannot keep its files in stops
// the run before anything is written. What a folder holds is compared byte for byte before and after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "platform/core/prefs.h"
#include "publisher/external_data.h"
#include "publisher/saved_data_codec.h"
#include "support/built_game.h"
#include "support/level_scripts.h"
#include "support/running_game.h"
#include "support/stored_progress.h"

namespace fs = std::filesystem;
using testing_support::RunningGame;
using namespace testing_support::scripts;

namespace {

using testing_support::ReadBytes;

// Every file in the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadBytes(e.path());
  return out;
}

// The names of the files that differ between two snapshots.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [name, bytes] : before)
    if (!after.count(name) || after.at(name) != bytes) out += name + " ";
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) out += name + " (new) ";
  return out;
}

// The level number the folder's store holds (read from a copy: the folder's path may be too long).
int StoredLevel(const fs::path& data) {
  const fs::path copy = fs::temp_directory_path() / ("convoy-folder-store-" + std::to_string(::getpid()) + ".sqlite");
  std::error_code ec;
  fs::copy_file(data / "prefs.sqlite", copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return -1;
  const struct Remove {
    fs::path file;
    ~Remove() { fs::remove(file); }
  } remove{copy};
  platform::PrefStore store;
  if (!store.Open(copy.string())) return -1;
  return store.GetInt("LevelNumber", 0);
}

const std::string kWinLevel = std::string(kStartLevel) + kWinAtOnce + kNextLevel;

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-folder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all);  // also for a run as another user
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // A data folder holding the progress of one won level.
  fs::path WonFolder(const fs::path& data) {
    fs::remove_all(dir_ / "data");
    auto won = testing_support::RunBuiltGame(dir_, "won", kWinLevel);
    EXPECT_EQ(won.status, 0) << won.err;
    fs::create_directories(data);
    if (data != dir_ / "data") fs::copy(dir_ / "data", data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return data;
  }
  fs::path dir_;
};

TEST_F(DataFolderTest, ASecondCopyRefusesAtOnceAndWritesNothing) {
  const fs::path data = WonFolder(dir_ / "data");
  const fs::path marker = dir_ / "first-is-playing.json";
  // On the start screen, where it writes nothing while it waits.
  RunningGame first(dir_, "first", "wait 3\ndump-ui " + marker.string() + "\nwait 100000\n", data);
  ASSERT_TRUE(first.WaitForFile(marker)) << first.Stderr();
  const auto before = Snapshot(data);

  const std::vector<std::vector<std::string>> seconds = {{}, {"--frames", "5"}, {"--trace", (dir_ / "t.jsonl").string()}};
  for (const auto& args : seconds) {
    SCOPED_TRACE(args.empty() ? "" : args.front());
    RunningGame second(dir_, "second", kWinLevel, data, args);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Stderr().find("the data folder " + data.string() + " is in use by another copy of the game"),
              std::string::npos)
        << second.Stderr();
    EXPECT_EQ(Changed(before, Snapshot(data)), "") << "no file of the first copy's is touched, its log included";
  }
  // However the first copy ends, its lock goes with it.
  first.Signal(SIGKILL);
  EXPECT_EQ(first.Wait(), -SIGKILL);
  EXPECT_EQ(StoredLevel(data), 1);
  RunningGame third(dir_, "third", kWinLevel, data);
  EXPECT_EQ(third.Wait(), 0) << third.Stderr();
  EXPECT_EQ(StoredLevel(data), 2);
}

// Two copies started together on a fresh folder: one plays, the other refuses; the won level and the
// user id on disk are the one copy's.
TEST_F(DataFolderTest, TwoCopiesStartedTogetherLeaveOneCopysProgress) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path data = dir_ / ("data" + std::to_string(round));
    const fs::path traceA = dir_ / "a.jsonl", traceB = dir_ / "b.jsonl";
    fs::remove(traceA);
    fs::remove(traceB);
    RunningGame a(dir_, "a", kWinLevel, data, {"--trace", traceA.string()}),
        b(dir_, "b", kWinLevel, data, {"--trace", traceB.string()});
    const int sa = a.Wait(), sb = b.Wait();
    EXPECT_TRUE((sa == 0 && sb == 1) || (sa == 1 && sb == 0)) << sa << " " << sb << "\n" << a.Stderr() << b.Stderr();
    EXPECT_EQ(StoredLevel(data), 1);
    using namespace Vantrel::Internal::SavedData;
    auto json = DecodeRecord(ReadBytes(data / "identifier.uid"));
    ASSERT_TRUE(json);
    auto user = AnonymusUserData::FromJson(*json);
    ASSERT_TRUE(user);
    // The SDK stand-ins' calls carry the id the copy played under.
    const std::string played = ReadBytes(sa == 0 ? traceA : traceB);
    EXPECT_NE(played.find("\"user_id\",\"" + user->UUID() + "\""), std::string::npos) << "the copy that played used the id on disk";
    EXPECT_FALSE(fs::exists(sa == 0 ? traceB : traceA)) << "the other wrote nothing";
    for (const auto& [name, bytes] : Snapshot(data)) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  }
}

// A folder the game could keep nothing in stops the run with the folder's name and the reason, and
// what it holds stays as it was.
TEST_F(DataFolderTest, AFolderTheGameCannotUseStopsTheRunAndStaysAsItWas) {
  const size_t limit = platform::PrefStore::LongestPath() - std::string("/prefs.sqlite").size();
  // A folder whose absolute path has exactly `length` characters.
  const auto deepFolder = [&](size_t length) {
    fs::path p = dir_ / ("deep" + std::to_string(length));
    while (p.string().size() < length) {
      const size_t room = length - p.string().size() - 1;
      // One character short: a longer last name, as a name of none would be a trailing slash.
      if (room == 0)
        p = p.parent_path() / (p.filename().string() + "d");
      else
        p /= std::string(std::min<size_t>(room, 100), 'd');
    }
    return p;
  };
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    fs::path data;
    bool readOnly;
    const char* why;  // "" when the run goes on
    bool storeOnly = false;  // only the store file is read-only, in a folder the game may write in
  };
  const std::vector<Case> cases = {
      {"a path as long as the store takes", deepFolder(limit), false, ""},
      {"a path one character longer", deepFolder(limit + 1), false, "its path is too long for the preference store"},
      {"a path of 600 characters", deepFolder(600), false, "its path is too long for the preference store"},
      {"a read-only folder", dir_ / "readonly", true, "the game may not write in it"},
      {"a read-only store", dir_ / "readonlystore", true, "its preference store prefs.sqlite is read-only", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.data.string().size() >= 490 || c.readOnly, true);
    WonFolder(c.data);
    // As root a folder's mode binds no one: the game runs as "nobody" then.
    std::vector<std::string> asUser;
    if (c.readOnly) {
      if (root) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
          ADD_FAILURE() << "setpriv is needed to run the game as another user than root";
          continue;
        }
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // A checkout in a folder only root may enter leaves the game out of that user's reach.
        if (std::system("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " CONVOY_BINARY_DIR
                         "/convoy --help >/dev/null 2>&1") != 0) {
          std::cout << "[ SKIPPED  ] " << c.what << ": the built game is out of reach of the user \"nobody\"\n";
          continue;
        }
      }
      // A store alone read-only: the folder and its other files stay the player's to write.
      if (c.storeOnly && root)
        for (const fs::path& p : {c.data, c.data / "prefs.sqlite", c.data / "convoy.log", c.data / "convoy.lock"})
          if (fs::exists(p)) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
          }
      const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
      fs::permissions(c.storeOnly ? c.data / "prefs.sqlite" : c.data, readOnly, fs::perm_options::replace);
    }
    const auto before = Snapshot(c.data);
    RunningGame run(dir_, "run", kWinLevel, c.data, {}, asUser);
    const int status = run.Wait();
    if (*c.why == '\0') {
      EXPECT_EQ(status, 0) << run.Stderr();
      EXPECT_EQ(StoredLevel(c.data), 2) << "a second level won";
      continue;
    }
    EXPECT_EQ(status, 1) << run.Stderr();
    EXPECT_NE(run.Stderr().find("cannot use the data folder " + c.data.string() + ": " + c.why), std::string::npos)
        << run.Stderr();
    EXPECT_EQ(Changed(before, Snapshot(c.data)), "") << "nothing is touched";
    EXPECT_EQ(StoredLevel(c.data), 1) << "the progress is as it was";
  }
}

}  // namespace
