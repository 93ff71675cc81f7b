// Replacing a file through a temporary of its own: names no other process or write uses, and the
// temporaries of killed runs cleared by the next write while those of live ones are left alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/safe_files.h"
#include "support/stored_progress.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) { return testing_support::ReadBytes(file); }

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A process id that no process holds now: a child that has ended and been reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class SafeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-safe-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SafeFilesTest, TemporariesOfKilledRunsGoAndThoseOfLiveProcessesStay) {
  const fs::path file = dir_ / "record.uid";
  const std::string gone = std::to_string(GonePid()), parent = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"record.uid.new", true},                         // the fixed name older builds used
      {"record.uid.new-" + gone + "-1", true},          // a run that was killed before its rename
      {"record.uid.new-" + gone + "-42", true},
      {"record.uid.new-" + parent + "-3", false},       // a live process may still rename it
      {"record.uid.new-" + gone, false},                // not a temporary's name
      {"record.uid.new-" + gone + "-1x", false},
      {"other.uid.new-" + gone + "-1", false},          // another file's
  };
  for (const Case& c : cases) std::ofstream(dir_ / c.name) << "left behind";

  ASSERT_TRUE(platform::ReplaceFile(file.string(), "record", false));
  EXPECT_EQ(Read(file), "record");
  const auto names = Names(dir_);
  for (const Case& c : cases) EXPECT_EQ(names.count(c.name), c.removed ? 0u : 1u) << c.name;
  EXPECT_EQ(names.size(), 1u + 4u) << "the file and the four that are not leftovers";
}

TEST_F(SafeFilesTest, ProcessesWritingOneFileAtOnceEachFinishWhole) {
  const fs::path file = dir_ / "record.uid";
  constexpr int kWriters = 8, kWrites = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i)
        ok = platform::ReplaceFile(file.string(), "writer " + std::to_string(w) + " write " + std::to_string(i), false) && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeds";
  }
  EXPECT_NE(Read(file).find(" write " + std::to_string(kWrites - 1)), std::string::npos) << Read(file);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"record.uid"}) << "no temporary is left";
}

}  // namespace
