// The preference store: typed values, saves that survive a killed process, a damaged file moved aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/prefs.h"

using platform::PrefStore;
namespace fs = std::filesystem;

namespace {

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-prefs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "prefs.sqlite").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string file_;
};

TEST_F(PrefsTest, TypedValuesAndDefaults) {
  PrefStore s;
  ASSERT_TRUE(s.Open(file_));
  s.SetInt("a", 5);
  s.SetFloat("f", 1.5f);
  s.SetString("s", "it's \"quoted\"; DROP TABLE prefs; --");
  EXPECT_EQ(s.GetInt("a"), 5);
  EXPECT_EQ(s.GetInt("missing", 7), 7);
  EXPECT_EQ(s.GetInt("f", -1), -1) << "a float key read as an int gives the default";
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
  for (int round = 0; round < 3; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PrefStore s;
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

}  // namespace
