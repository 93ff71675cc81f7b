// The convoy executable: options, scripts and the trace, run as a player or CI would run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/script.h"

namespace fs = std::filesystem;

namespace {

// Runs the built convoy binary as a child process in a folder made for each test, then judges the
// run by its exit status, its merged output and the files it leaves: the log, the store and the
// JSON-lines trace. The fixture writes the scripts that drive the runs and deletes the folder
// afterwards. The runs of a test normally share one data folder, so a later run starts from what
// an earlier one stored unless the test removes it. The script parser's test at the end needs no
// process and calls the parser directly.
struct RunResult {
  int status;
  std::string output;
};

class AppTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders. Removing the folder first clears what an aborted run with the same id may have left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("convoy-app-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `args` goes through the shell unquoted, so it can carry several options, and a path in it must
  // hold no spaces. Stderr is folded into the output, so a test finds a message whichever stream
  // it went to.
  RunResult Convoy(const std::string& args) {
    const std::string cmd = std::string(CONVOY_BINARY_DIR) + "/convoy --data-dir " + (dir_ / "data").string() + " " +
                            args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The output has been read to its end by now. Waiting for the exit first could hang: a child
    // that fills the pipe blocks until someone reads it.
    const int st = ::pclose(p);
    // A shell killed by a signal has no exit code and gives -1, which no test expects. A shell
    // that outlives its killed child reports 128 plus the signal number instead.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
  }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // run opens the file.
    std::ofstream(path) << text;
    return path;
  }
  fs::path dir_;
};

TEST_F(AppTest, HeadlessFramesRunAndExitZero) {
  const RunResult r = Convoy("--headless --frames 600");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "data" / "convoy.log"));
  EXPECT_TRUE(fs::exists(dir_ / "data" / "prefs.sqlite"));
}

TEST_F(AppTest, BadOptionsAndScriptsFailWithAClearMessage) {
  const RunResult bad_opt = Convoy("--headless --frames lots");
  EXPECT_NE(bad_opt.status, 0);
  EXPECT_NE(bad_opt.output.find("--frames"), std::string::npos) << bad_opt.output;

  const std::string script = Write("bad.script", "# comment\nframes 2\n\nkey W\njump 3\n");
  const RunResult bad_script = Convoy("--headless --script " + script);
  EXPECT_NE(bad_script.status, 0);
  EXPECT_NE(bad_script.output.find("bad.script:5: unknown command \"jump\""), std::string::npos) << bad_script.output;

  // The command itself is well formed and names a button that is not there, so this failure
  // belongs to the lookup, and it still has to carry the script's line.
  const std::string click = Write("click.script", "frames 1\nclick Nothing/Here\n");
  const RunResult no_button = Convoy("--headless --script " + click);
  EXPECT_NE(no_button.status, 0);
  EXPECT_NE(no_button.output.find("click.script:2:"), std::string::npos) << no_button.output;
}

TEST_F(AppTest, ScriptDrivesFramesKeysAndQuitIntoTheTrace) {
  const std::string script = Write("run.script", "frames 3\nkey M\nwait 0.5\nkey S\nquit\nframes 1000\n");
  const std::string trace = (dir_ / "trace.jsonl").string();
  const RunResult r = Convoy("--headless --script " + script + " --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(trace);
  std::vector<nlohmann::json> keys;
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    // Checked on each line of the trace, not just on the input lines picked below, and with ASSERT
    // so that a line without its fields is not read further.
    ASSERT_TRUE(j.contains("frame") && j.contains("time") && j.contains("kind") && j.contains("name") && j.contains("data"));
    if (j["kind"] == "input") keys.push_back(j);
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]["data"]["key"], "M");
  EXPECT_EQ(keys[1]["data"]["key"], "S");
  // A wait ends on a frame, so the gap may miss 0.5 s by up to one frame of 1/60 s. Gaps from
  // about 0.4833 to 0.5167 s pass; the 1e-6 takes up rounding.
  EXPECT_NEAR(keys[1]["time"].get<double>() - keys[0]["time"].get<double>(), 0.5, 1.0 / 60 + 1e-6);
}

TEST_F(AppTest, AScriptRunsDebugConsoleCommandsIntoTheLogAndTheTrace) {
  const std::string script = Write("console.script", "frames 2\nconsole Debug.UserInfo\nconsole Debug.StatsFile\nquit\n");
  const std::string trace = (dir_ / "trace.jsonl").string();
  const RunResult r = Convoy("--headless --script " + script + " --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(trace);
  std::vector<nlohmann::json> runs;
  for (std::string line; std::getline(in, line);)
    if (auto j = nlohmann::json::parse(line); j["kind"] == "console") runs.push_back(j);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["name"], "Debug.UserInfo");
  // The size is asserted before element 0 is read on the next line.
  ASSERT_EQ(runs[0]["data"]["output"].size(), 1u);
  EXPECT_NE(runs[0]["data"]["output"][0].get<std::string>().find("User_id is saveFile: "), std::string::npos);
  // Compared as a whole array, so an extra output line would fail too. The data folder is new here
  // and has no stats file yet.
  EXPECT_EQ(runs[1]["data"]["output"], nlohmann::json::array({"File with stats not found!"}));
  std::stringstream log;
  log << std::ifstream(dir_ / "data" / "convoy.log").rdbuf();
  EXPECT_NE(log.str().find("Console: Debug.UserInfo"), std::string::npos);
  EXPECT_NE(log.str().find("User_id is saveFile: "), std::string::npos);

  const std::string unknown = Write("unknown.script", "frames 2\nconsole Debug.Nothing\n");
  const RunResult bad = Convoy("--headless --script " + unknown);
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("unknown.script:2: the debug console has no command \"Debug.Nothing\""), std::string::npos)
      << bad.output;
}

// The same seed and script give the same run, frame for frame: the trace matches line for line, but for
// the SDK calls that carry the per-install user id (random by design, one per installation).
TEST_F(AppTest, ASeededRunIsRepeatable) {
  // One list of trace lines for each run, compared as text at the end.
  std::vector<std::string> traces[2];
  for (int i = 0; i < 2; ++i) {
    const std::string trace = (dir_ / ("t" + std::to_string(i) + ".jsonl")).string();
    fs::remove_all(dir_ / "data");  // both runs start as a fresh installation
    const RunResult r = Convoy("--headless --seed 7 --frames 2400 --script " + std::string(CONVOY_DEFAULT_DATA_DIR) +
                               "/demo.script --trace " + trace);
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(trace);
    // The filter matches the trace's exact text, with the space after the colon. If the writer's
    // spacing changed, the SDK lines would stay in and their user ids would make the two runs
    // differ.
    for (std::string line; std::getline(in, line);)
      if (line.find("\"kind\": \"sdk\"") == std::string::npos) traces[i].push_back(line);
  }
  // Two empty traces would be equal as well, so the comparison counts only once the run has
  // written more than 20 lines.
  ASSERT_GT(traces[0].size(), 20u);
  EXPECT_EQ(traces[0], traces[1]);
}

// Gives the file's content byte for byte; a file that is missing gives an empty string.
std::string Bytes(const fs::path& file) {
  std::stringstream ss;
  ss << std::ifstream(file, std::ios::binary).rdbuf();
  return ss.str();
}

// Opening the trace truncates it: a path that names a file of the data folder, by any way, is refused
// before the trace is opened, and the file keeps every byte.
TEST_F(AppTest, ATraceOverAFileOfTheDataFolderIsRefused) {
  const fs::path data = dir_ / "data";
  // This run fills the data folder, so that the links below have real files to point at and there
  // is content to compare.
  ASSERT_EQ(Convoy("--headless --quiet --script " + std::string(CONVOY_DEFAULT_DATA_DIR) + "/demo.script").status, 0);
  ASSERT_TRUE(fs::exists(data / "prefs.sqlite"));
  ASSERT_TRUE(fs::exists(data / "identifier.uid"));
  fs::create_symlink(data / "prefs.sqlite", dir_ / "link-to-store");
  // A symbolic link to a file that does not exist yet. Its relative target is read from the link's
  // own folder, `dir_`. Opening the trace through it would create the journal inside the data
  // folder.
  fs::create_symlink("data/prefs.sqlite-journal", dir_ / "link-to-no-journal-yet");
  // A hard link is a second name for the same file, and resolving its path does not lead back to
  // the data folder. It can be recognised by the file's identity, not by its name.
  fs::create_hard_link(data / "statsInfo.uid", dir_ / "stats-elsewhere");
  // The folder has to exist for the path "other/../data/./prefs.sqlite" to resolve.
  fs::create_directories(dir_ / "other");
  struct Case {
    std::string trace;
    std::string named;  // the data file the message names
  };
  const Case cases[] = {
      {(data / "prefs.sqlite").string(), "prefs.sqlite"},
      {(dir_ / "other" / ".." / "data" / "." / "prefs.sqlite").string(), "prefs.sqlite"},
      {(dir_ / "link-to-store").string(), "prefs.sqlite"},
      {(dir_ / "link-to-no-journal-yet").string(), "prefs.sqlite-journal"},
      {(data / "prefs.sqlite-wal").string(), "prefs.sqlite-wal"},
      {(data / "convoy.log").string(), "convoy.log"},
      {(data / "identifier.uid").string(), "identifier.uid"},
      {(dir_ / "stats-elsewhere").string(), "statsInfo.uid"},
      {(data / "convoy.lock").string(), "convoy.lock"},
  };
  // Taken after the run that filled the folder and before the refused ones, so each refused run is
  // held against the same bytes.
  const std::string store = Bytes(data / "prefs.sqlite"), user = Bytes(data / "identifier.uid");
  const std::string stats = Bytes(data / "statsInfo.uid");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const RunResult r = Convoy("--headless --quiet --frames 30 --trace " + c.trace);
    EXPECT_EQ(r.status, 2) << r.output;
    // The message repeats the trace path as it was typed, but gives the data file under the
    // canonical folder, since the temporary folder may itself be reached through a link.
    EXPECT_NE(r.output.find("convoy: --trace: \"" + c.trace + "\" is " + (fs::canonical(data) / c.named).string() +
                            ", a file the game keeps in its data folder"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(Bytes(data / "prefs.sqlite"), store);
    EXPECT_EQ(Bytes(data / "identifier.uid"), user);
    EXPECT_EQ(Bytes(data / "statsInfo.uid"), stats);
    // Catches a trace opened through the link whose target did not exist.
    EXPECT_FALSE(fs::exists(data / "prefs.sqlite-journal"));
  }
  // A data folder not made yet, named with a trailing slash: its store is still its store.
  const fs::path fresh = dir_ / "fresh";
  // Convoy() fixes the data folder to `dir_`/data, so this command line is built by hand.
  const int st = std::system((std::string(CONVOY_BINARY_DIR) + "/convoy --headless --quiet --frames 30 --data-dir " +
                              fresh.string() + "/ --trace " + (fresh / "prefs.sqlite").string() + " >/dev/null 2>&1")
                                 .c_str());
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 2);
  EXPECT_FALSE(fs::exists(fresh)) << "refused before the folder is made";
  // Any other name in the data folder is the player's own.
  const RunResult ok = Convoy("--headless --quiet --frames 30 --trace " + (data / "trace.jsonl").string());
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_GT(fs::file_size(data / "trace.jsonl"), 0u);
}

// A trace that stops taking lines ends the run with the reason: at its first line (a full device) or
// part way (a file size limit; the signal it raises is ignored, so the write fails instead).
TEST_F(AppTest, ATraceThatCannotBeWrittenEndsTheRun) {
  // 2000 keys with a frame after each. At 2000 input lines, a trace passes 64 KiB once a line
  // averages 33 bytes.
  std::string keys;
  for (int i = 0; i < 2000; ++i) keys += "key W\nframes 1\n";
  const std::string script = Write("keys.script", keys);
  // On Linux, /dev/full opens normally and fails writes with "No space left on device", so the
  // error comes from writing and not from opening.
  const RunResult full = Convoy("--headless --quiet --frames 600 --trace /dev/full");
  EXPECT_EQ(full.status, 1) << full.output;
  EXPECT_NE(full.output.find("cannot write the trace /dev/full: No space left on device"), std::string::npos)
      << full.output;

  const fs::path trace = dir_ / "limited.jsonl";
  // An ignored signal stays ignored across exec, so convoy sees a failed write instead of being
  // killed. Bash counts `ulimit -f` in units of 1024 bytes, which makes 64 a limit of 64 KiB;
  // other shells may use 512, hence the explicit bash below. With exec, the status is convoy's
  // own.
  const std::string cmd = "trap '' XFSZ; ulimit -f 64; exec " + std::string(CONVOY_BINARY_DIR) + "/convoy --data-dir " +
                          (dir_ / "data").string() + " --headless --quiet --script " + script + " --trace " +
                          trace.string() + " 2>&1";
  FILE* p = ::popen(("bash -c \"" + cmd + "\"").c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int st = ::pclose(p);
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1) << out;
  EXPECT_NE(out.find("cannot write the trace " + trace.string() + ": File too large"), std::string::npos) << out;
  EXPECT_GT(fs::file_size(trace), 32u * 1024) << "it failed part way, not at its first line";

  // The same script without the limit must succeed, which shows that the limit ended the run
  // above.
  const RunResult whole = Convoy("--headless --quiet --script " + script + " --trace " + (dir_ / "whole.jsonl").string());
  EXPECT_EQ(whole.status, 0) << whole.output;
  EXPECT_GT(fs::file_size(dir_ / "whole.jsonl"), 64u * 1024) << "the script's trace is larger than the limit";
}

// A click path with thousands of "**" is matched in one pass down the tree, whether it finds its button
// or not (trying every way to split the path would not end).
TEST_F(AppTest, AClickPathWithManyDoubleStarsIsMatchedInOnePass) {
  std::string stars;
  for (int i = 0; i < 2000; ++i) stars += "**/";
  const std::string trace = (dir_ / "trace.jsonl").string();
  const std::string start = Write("start.script", "wait 1.5\nclick MainCanvas/" + stars + "StartButton\nwait 2\nquit\n");
  const RunResult r = Convoy("--headless --quiet --script " + start + " --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(trace);
  bool clicked = false, played = false;
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line);
    // Input lines without a path, such as keys, give an empty string here instead of throwing.
    clicked |= j["kind"] == "input" && j["data"].value("path", "") == "MainCanvas/" + stars + "StartButton";
    // The state change shows that the click took effect and was not merely recorded.
    played |= j["kind"] == "state" && j["name"] == "GameplayState";
  }
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(played);

  const std::string none = Write("none.script", "wait 1.5\nclick MainCanvas/" + stars + "Body/" + stars + "NoSuchButton\n");
  const RunResult bad = Convoy("--headless --quiet --script " + none);
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_NE(bad.output.find("none.script:2: no active, interactable button matches"), std::string::npos) << bad.output;
}

TEST(ScriptParse, ArgumentsAreCheckedWithLineNumbers) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"wait", "s:1: expected: wait SECONDS"},
      {"wait -1", "s:1: \"-1\" is not a number of seconds from 0"},
      {"frames 2.5", "s:1: \"2.5\" is not a whole number"},
      {"\n\ntap 1 y", "s:3: \"y\" is not a number"},
      {"key NotAKey", "s:1: unknown key"},
      {"quit now", "s:1: expected: quit"},
      {"console", "s:1: expected: console NAME"},
  };
  for (const auto& c : cases) {
    try {
      app::Script::Parse(c.text, "s");
      // Reached when Parse did not throw. An exception of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const app::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  const auto ok = app::Script::Parse("wait 1 # a comment\ndrag 0 0 10 10 0.5\nclick A/*/B\n", "s");
  ASSERT_EQ(ok.commands.size(), 3u);
  EXPECT_EQ(ok.commands[2].args[0], "A/*/B");
  EXPECT_EQ(ok.commands[1].line, 2);
}

}  // namespace
