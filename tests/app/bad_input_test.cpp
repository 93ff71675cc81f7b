// Every bad input a player, a script author or a level designer can give is refused with a message
// that names the option, the script line or the file and JSON path, and with the exit status a caller
// can act on: 2 for a bad command line or script, 1 for data the game cannot play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/script.h"
#include "support/game_test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::DataCopy;

namespace {

// Feeds tables of bad options, scripts and game data to the built programs and checks the exit
// status and the words each must print. A row may carry a change; it is applied to a copy of the
// bundled resources made for that run, and the program is pointed at the copy. Check goes through
// a table and hands each row to Play, which builds the command line and runs it in a shell under a
// time limit. Rows that must succeed stand among the bad ones, so limits are tested from both
// sides. The last tests build their commands themselves.
struct Outcome {
  int status;
  std::string output;
};

// Runs `cmd` to its end and returns its status with stdout and stderr merged. The redirection is
// appended to the text, so `cmd` has to be a single command with nothing after its arguments.
Outcome Shell(const std::string& cmd) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// A part of a level template by the names of its children.
json& Child(json& node, const std::string& name) {
  // Returns a reference into `node`, so an edit through it changes the level itself. The first
  // child of that name wins, and a name that is not found throws, so a renamed part stops the test
  // instead of leaving the data unchanged.
  for (auto& c : node["children"])
    if (c.value("name", "") == name) return c;
  throw std::runtime_error("no child " + name);
}
// Finds the track by its names, while the expected messages give it by position as
// /children/3/children/0/components/0/points. Reordering the level's children leaves this lookup
// working but changes those messages.
json& Track(json& level) { return Child(Child(level, "Track"), "Path")["components"][0]["points"]; }
// Looks the surface up by type; the messages name it /components/2, its place in the level's
// component list.
json& Surface(json& level) {
  for (auto& c : level["components"])
    if (c["type"] == "NavMeshSurface") return c;
  throw std::runtime_error("no NavMeshSurface");
}

using Change = std::function<void(DataCopy&)>;
// Wraps an edit of the level's JSON as a change that reads, edits and writes the file. The edit is
// captured by value because it runs later, when Play has made the copy.
Change EditLevel0(std::function<void(json&)> edit) {
  return [edit](DataCopy& d) {
    json level = d.Read("Levels/Level0");
    edit(level);
    d.Write("Levels/Level0", level);
  };
}
// Writes the text as it is, without going through a JSON value, so it can hold what such a value
// cannot: an unfinished object or a number out of range.
Change WriteText(const std::string& path, const std::string& text) {
  return [=](DataCopy& d) { std::ofstream(fs::path(d.Root()) / (path + ".json")) << text; };
}
Change Remove(const std::string& path) {
  return [=](DataCopy& d) { fs::remove(fs::path(d.Root()) / (path + ".json")); };
}

// Data made to break the loader or to leave the game without what it needs.
Change LevelAsAFolder() {
  return [](DataCopy& d) {
    fs::remove(fs::path(d.Root()) / "Levels/Level0.json");
    fs::create_directory(fs::path(d.Root()) / "Levels/Level0.json");
  };
}
// Opening a named pipe for reading blocks until someone opens it for writing, and no one does
// here. A loader has to look at the file's type before opening it, or the run hangs until its time
// limit.
Change LevelAsAPipe() {
  return [](DataCopy& d) {
    fs::remove(fs::path(d.Root()) / "Levels/Level0.json");
    ASSERT_EQ(::mkfifo((fs::path(d.Root()) / "Levels/Level0.json").c_str(), 0600), 0);
  };
}
// A pipe in place of one settings file. Its row expects two messages: the one about the file, and
// the one about the bullet "Simple" that then has no settings.
Change BulletAsAPipe() {
  return [](DataCopy& d) {
    fs::remove(fs::path(d.Root()) / "Bullets/Simple.json");
    ASSERT_EQ(::mkfifo((fs::path(d.Root()) / "Bullets/Simple.json").c_str(), 0600), 0);
  };
}
Change NoBullets() {
  return [](DataCopy& d) { fs::remove_all(fs::path(d.Root()) / "Bullets"); };
}
// Empties the folder but keeps it, where NoBullets removes the folder as well. The two rows thus
// cover an empty folder and an absent one.
Change NoSoldiers() {
  return [](DataCopy& d) {
    for (const auto& e : fs::directory_iterator(fs::path(d.Root()) / "Soldiers")) fs::remove_all(e.path());
  };
}
// The largest double is about 1.8e308, so 1e309 has no finite value and has to be written as text.
Change NumberPastADouble() {
  return WriteText("Settings/GameSettings",
                   "{\"$type\": \"GameSettings\", \"_truckTemplate\": \"Units/Truck\", \"_countSoldierInSquad\": 1e309}");
}
// Puts `depth` arrays inside each other in place of a field: a depth of 3 gives [[[]]].
Change FieldNested(int depth) {
  return [depth](DataCopy& d) {
    json level = d.Read("Levels/Level0");
    level["components"][0]["_finishPoint"] = "@";
    std::string text = level.dump();
    // The field was dumped as the marker "@", three characters with its quotes, and is replaced in
    // the text. Dumping a JSON value recurses for each level, so a value 300,000 deep could
    // exhaust this test's own stack.
    text.replace(text.find("\"@\""), 3, std::string(depth, '[') + std::string(depth, ']'));
    std::ofstream(fs::path(d.Root()) / "Levels/Level0.json") << text;
  };
}
// Level0 holds a template holding the next, `copies` times each, `n` templates deep.
Change LevelHoldsAChain(int n, int copies) {
  // With 1 copy the chain is long and thin: 8000 templates pass the limit of 64 on nesting. With 2
  // copies each level doubles: 40 templates stay under that limit but stand for 2^40 - 1 objects,
  // and the first 17 levels alone hold 131,071, past the limit of 100,000.
  return [=](DataCopy& d) {
    for (int i = 0; i < n; ++i) {
      json t = {{"name", "L" + std::to_string(i)}};
      if (i + 1 < n)
        for (int c = 0; c < copies; ++c) t["children"].push_back({{"template", "Chain/T" + std::to_string(i + 1)}});
      d.Write("Chain/T" + std::to_string(i), t);
    }
    json level = d.Read("Levels/Level0");
    // Added at the end, so the level's other children keep their positions.
    level["children"].push_back({{"template", "Chain/T0"}});
    d.Write("Levels/Level0", level);
  };
}

// One row of a table. The program is chosen by the `validate` argument of Check and not by the
// row, so the script rows leave `args` empty and still start convoy.
struct Case {
  const char* name;
  std::string args;      // convoy's options after --headless (none: validate-data runs instead)
  std::string script;    // written to s.script and passed with --script when not empty
  Change change;         // made to a copy of the bundled resources, passed with --resources
  int status;
  std::vector<std::string> says;  // every one of these is in the output
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id is enough here: tests in one process run one after another, and each starts
    // by clearing the folder.
    dir_ = fs::temp_directory_path() / ("convoy-bad-input-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds the command for one row and runs it. A row without a change runs on the bundled
  // resources: the validator gets their path, while convoy gets no --resources and takes its
  // default.
  Outcome Play(const Case& c, bool validate) {
    // Declared outside the block that fills it, so the copy's object lives until the shell command
    // has returned.
    std::optional<DataCopy> data;
    std::string resources;
    if (c.change) {
      std::string tag = std::string("bad-input-") + c.name;
      // The tag becomes part of a path that goes into the command unquoted, where the space in a
      // name such as "dt nan" would split it.
      std::replace(tag.begin(), tag.end(), ' ', '-');
      data.emplace(tag);
      c.change(*data);
      resources = data->Root();
    }
    // Bounded in time: a run that hangs (on a pipe, say) fails here instead of stopping the suite.
    if (validate)
      return Shell("timeout 120 " + std::string(CONVOY_BINARY_DIR) + "/validate-data " +
                   (resources.empty() ? std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources" : resources));
    // When the time is up, `timeout` exits with 124, which no row expects, so a hang shows as a
    // wrong status. The data folder is shared by the rows of one test.
    std::string cmd = "timeout 120 " + std::string(CONVOY_BINARY_DIR) + "/convoy --headless --quiet --data-dir " + (dir_ / "data").string();
    if (!resources.empty()) cmd += " --resources " + resources;
    if (!c.script.empty()) {
      const std::string file = (dir_ / "s.script").string();
      std::ofstream(file) << c.script;
      cmd += " --script " + file;
    }
    return Shell(cmd + " " + c.args);
  }
  // Uses EXPECT throughout, so one failing row does not hide the rows after it, and the trace
  // names the row.
  void Check(const std::vector<Case>& cases, bool validate) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Outcome r = Play(c, validate);
      EXPECT_EQ(r.status, c.status) << r.output;
      for (const auto& s : c.says) EXPECT_NE(r.output.find(s), std::string::npos) << "wanted: " << s << "\n" << r.output;
      // A run can print a fatal message and still exit with 0, so rows that must succeed are
      // searched for it too.
      if (c.status == 0) {
        EXPECT_EQ(r.output.find("Fatal"), std::string::npos) << r.output;
      }
    }
  }
  fs::path dir_;
};

// Rows for convoy's command line. The table is built at the first call and kept, so the returned
// reference stays valid. No row changes the data.
const std::vector<Case>& Options() {
  // Some values are refused for their form and not their size: 0x1p-4 is 0.0625, inside the range
  // of 0.0001 to 1 for --dt, but hexadecimal. The seed is tested on both sides of its limit:
  // 18446744073709551615 is 2^64 - 1 and runs, one more is refused. The frame count of 23 nines is
  // about 1e23, far past the 9.2e18 a 64-bit signed integer holds.
  static const std::vector<Case> cases = {
      {"dt nan", "--frames 5 --dt nan", "", {}, 2, {"--dt: \"nan\" is not a number of seconds from 0.0001 to 1"}},
      {"dt zero", "--frames 5 --dt 0", "", {}, 2, {"--dt: \"0\""}},
      {"dt infinite", "--frames 5 --dt inf", "", {}, 2, {"--dt: \"inf\""}},
      {"dt hexadecimal", "--frames 5 --dt 0x1p-4", "", {}, 2, {"--dt: \"0x1p-4\""}},
      {"seconds nan", "--seconds nan", "", {}, 2, {"--seconds: \"nan\" is not a number of seconds from 0 to 10000000"}},
      {"seconds negative", "--seconds -1", "", {}, 2, {"--seconds: \"-1\""}},
      {"seconds infinite", "--seconds inf", "", {}, 2, {"--seconds: \"inf\""}},
      {"frames huge", "--frames 1e30", "", {}, 2, {"--frames: \"1e30\" is not a whole number of frames"}},
      {"frames negative", "--frames -1", "", {}, 2, {"--frames: \"-1\""}},
      {"frames past a long", "--frames 99999999999999999999999", "", {}, 2, {"--frames: \"99999999999999999999999\""}},
      {"seed negative", "--frames 5 --seed -1", "", {}, 2, {"--seed: \"-1\" is not a whole number from 0 to 18446744073709551615"}},
      {"seed past 64 bits", "--frames 5 --seed 18446744073709551616", "", {}, 2, {"--seed: \"18446744073709551616\""}},
      {"seed not a number", "--frames 5 --seed 0x10", "", {}, 2, {"--seed: \"0x10\""}},
      {"largest seed", "--frames 5 --seed 18446744073709551615", "", {}, 0, {}},
      {"unknown option", "--frames 5 --bogus", "", {}, 2, {"convoy: The following argument was not expected: --bogus"}},
      {"missing value", "--frames", "", {}, 2, {"convoy: --frames: 1 required TEXT missing"}},
      {"repeated option", "--frames 5 --frames 6", "", {}, 2, {"convoy: --frames: At Most 1 required but received 2"}},
      {"stray argument", "--frames 5 five", "", {}, 2, {"convoy: The following argument was not expected: five"}},
      {"no such script", "--script /nonexistent/s.script", "", {}, 2, {"convoy: --script: File does not exist"}},
      {"no such resources", "--frames 5 --resources /nonexistent", "", {}, 2, {"convoy: --resources: Directory does not exist"}},
      {"help", "--help", "", {}, 0, {"Usage:", "--trace"}},
  };
  return cases;
}

// Rows for script files. The expected messages begin with s.script, the name Play gives the file,
// followed by the line, in which comments and blank lines count.
const std::vector<Case>& Scripts() {
  // The long lines sit right at the limit. "# " and limit - 1 letters make limit + 1 characters,
  // one too many; "frames 2 #" is 10 characters, so limit - 10 letters fill the line exactly and
  // it runs. The row of spaces has no line end, so the length must be checked without waiting for
  // one. The message spells out 16384, so changing app::kMaxScriptLine means changing that row.
  static const std::vector<Case> cases = {
      {"frames huge", "", "frames 2\nframes 1e30\n", {}, 2, {"s.script:2: \"1e30\" is not a whole number of frames"}},
      {"frames negative", "", "frames -3\n", {}, 2, {"s.script:1: \"-3\""}},
      {"wait nan", "", "# wait\n\nwait nan\n", {}, 2, {"s.script:3: \"nan\" is not a number of seconds from 0 to 10000000"}},
      {"wait infinite", "", "wait inf\n", {}, 2, {"s.script:1: \"inf\""}},
      {"wait hexadecimal", "", "wait 0x10\n", {}, 2, {"s.script:1: \"0x10\""}},
      {"wait too long", "", "wait 1e300\n", {}, 2, {"s.script:1: \"1e300\""}},
      {"tap nan", "", "tap nan 3\n", {}, 2, {"s.script:1: \"nan\" is not a number of pixels"}},
      {"drag far", "", "drag 0 0 1e9 1 0.5\n", {}, 2, {"s.script:1: \"1e9\" is not a number of pixels"}},
      {"drag negative time", "", "drag 0 0 1 1 -1\n", {}, 2, {"s.script:1: \"-1\" is not a number of seconds"}},
      {"a line too long", "", "frames 2\n# " + std::string(app::kMaxScriptLine - 1, 'x') + "\nframes 1\n", {}, 2,
       {"s.script:2: the line is longer than 16384 characters"}},
      {"no line end", "", std::string(app::kMaxScriptLine + 1, ' '), {}, 2, {"s.script:1: the line is longer than"}},
      {"the longest line", "", "frames 2 #" + std::string(app::kMaxScriptLine - 10, 'x') + "\nframes 1\n", {}, 0, {}},
      {"a good script", "", "frames 2\nwait 0.1\ntap 10 10\n", {}, 0, {}},
  };
  return cases;
}

// Data that loads is played to the level's first frames; what does not stops the run with status 1.
const std::vector<Case>& Data() {
  // The point added in "track far away" is reported as points/10 because the bundled track has ten
  // points, 0 to 9. The message gives its x and z, here 0 and 1e+30. "the bundled data" passes a
  // change that does nothing, so the game plays a copy through --resources, which shows that
  // copying alone breaks nothing in the other rows.
  static const std::vector<Case> cases = {
      {"level not JSON", "--frames 600", "", WriteText("Levels/Level0", "{\"name\": \"Level0\", \"components\": ["), 1,
       {"Fatal: ", "Levels/Level0.json: invalid JSON"}},
      {"level field", "--frames 600", "", EditLevel0([](json& l) { l["components"][0]["_finishPoint"] = 5; }), 1,
       {"Fatal: ", "Levels/Level0.json: /components/0/_finishPoint: expected an object path"}},
      {"scene field", "--frames 600", "",
       [](DataCopy& d) {
         // The scene is edited by hand because EditLevel0 works on the level file alone.
         json s = d.Read("Scenes/MainScene");
         s["objects"][0]["components"][0]["fieldOfView"] = "wide";
         d.Write("Scenes/MainScene", s);
       },
       1, {"Fatal: ", "Scenes/MainScene.json: /objects/0/components/0/fieldOfView"}},
      {"start scene not JSON", "--frames 60", "", WriteText("Scenes/Start", "["), 1, {"Fatal: ", "Scenes/Start.json: invalid JSON"}},
      {"no MainScene", "--frames 600", "", Remove("Scenes/MainScene"), 1, {"Fatal: ", "Scenes/MainScene.json: missing"}},
      {"no Start", "--frames 60", "", Remove("Scenes/Start"), 1, {"Fatal: ", "Scenes/Start.json: missing"}},
      {"no such scene", "--frames 60 --scene NoSuchScene", "", {}, 1, {"Fatal: ", "Scenes/NoSuchScene.json: missing"}},
      {"track of one point", "--frames 600", "", EditLevel0([](json& l) { Track(l) = json::array({{0, 0, 0}}); }), 1,
       {"Fatal: ", "Levels/Level0.json: /children/3/children/0/components/0/points: the track needs at least two points, it has 1"}},
      {"track far away", "--frames 600", "", EditLevel0([](json& l) { Track(l).push_back({0, 0, 1e30}); }), 1,
       {"Fatal: ", "points/10: the point (0, 1e+30) is off the level's ground"}},
      {"tiny navigation cells", "--frames 600", "", EditLevel0([](json& l) { Surface(l)["cellSize"] = 1e-5; }), 1,
       {"Fatal: ", "Levels/Level0.json: /components/2: cellSize 1e-05 over a 66 x 315 m box makes"}},
      {"the bundled data", "--frames 600", "", [](DataCopy&) {}, 0, {}},
  };
  return cases;
}

// What validate-data says of the data that does not play: the same file, place and words.
const std::vector<Case>& Validated() {
  // A cell of 1e-5 m over a box of 66 x 315 m would make 6,600,000 x 31,500,000 cells, about 2e14;
  // the ground box row reaches absurd counts the other way, by keeping the cell at 0.3 and growing
  // the box. Here "the bundled data" has no change at all, so the validator reads the bundled
  // folder itself.
  static const std::vector<Case> cases = {
      {"no track points", "", "", EditLevel0([](json& l) { Track(l) = json::array(); }), 1,
       {"Levels/Level0.json: /children/3/children/0/components/0/points: the track needs at least two points, it has 0"}},
      {"track far away", "", "", EditLevel0([](json& l) { Track(l).push_back({0, 0, 1e30}); }), 1,
       {"Levels/Level0.json: /children/3/children/0/components/0/points/10: the point (0, 1e+30) is off the level's ground"}},
      {"track off the ground", "", "", EditLevel0([](json& l) { Track(l)[3] = {500, 0, 100}; }), 1,
       {"Levels/Level0.json: /children/3/children/0/components/0/points/3: the point (500, 100) is off"}},
      {"tiny navigation cells", "", "", EditLevel0([](json& l) { Surface(l)["cellSize"] = 1e-5; }), 1,
       {"Levels/Level0.json: /components/2: cellSize 1e-05 over a 66 x 315 m box makes"}},
      {"thin navigation layers", "", "", EditLevel0([](json& l) { Surface(l)["cellHeight"] = 1e-4; }), 1,
       {"Levels/Level0.json: /components/2: cellHeight 0.0001"}},
      {"huge ground box", "", "",
       EditLevel0([](json& l) { Child(l, "Ground")["components"][0]["boxes"][0]["size"] = {1e30, 1, 1e30}; }), 1,
       {"Levels/Level0.json: /components/2: cellSize 0.3 over a 1e+30 x 1e+30 m box"}},
      {"the bundled data", "", "", {}, 0, {"data OK"}},
  };
  return cases;
}

// Data past the loader's limits, files that are not files, and folders the game cannot play without:
// what the game's start and the validator say of each (both exit 1).
struct Broken {
  // One change run through both programs, with a list of expected words for each, since they need
  // not report the same thing first: without bullets the game names "Simple" and the validator
  // "RocketTank".
  const char* name;
  Change change;
  std::vector<std::string> game, validator;
};
const std::vector<Broken>& BrokenData() {
  // The nested field is reported by a path that itself goes down through the arrays, /0/0/0/, so
  // the rows check its beginning and the reason separately. For the template chain, the game must
  // also say which template broke the limit: the 65th, where 64 are allowed.
  static const std::vector<Broken> cases = {
      {"level as a folder", LevelAsAFolder(), {"Levels/Level0.json: is a folder, not a data file"}, {"Levels/Level0.json: is a folder, not a data file"}},
      {"level as a pipe", LevelAsAPipe(), {"Levels/Level0.json: is a named pipe, not a data file"}, {"Levels/Level0.json: is a named pipe, not a data file"}},
      {"bullet settings as a pipe", BulletAsAPipe(),
       {"Bullets/Simple.json: is a named pipe, not a data file", "/Bullets: no bullet settings with a template for \"Simple\""},
       {"Bullets/Simple.json: is a named pipe, not a data file", "/Bullets: no bullet settings with a template for \"Simple\""}},
      {"no bullets", NoBullets(), {"/Bullets: no bullet settings with a template for \"Simple\""},
       {"/Bullets: no bullet settings with a template for \"RocketTank\""}},
      {"no soldiers", NoSoldiers(), {"/Soldiers: has 0 items selected by default"}, {"/Soldiers: has 0 items selected by default"}},
      {"number past a double", NumberPastADouble(), {"Settings/GameSettings.json: /_countSoldierInSquad: the number 1e309 is too large"},
       {"Settings/GameSettings.json: /_countSoldierInSquad: the number 1e309 is too large"}},
      {"field 300,000 deep", FieldNested(300000),
       {"Levels/Level0.json: /components/0/_finishPoint/0/0/0/", "nested more than 256 levels deep"},
       {"Levels/Level0.json: /components/0/_finishPoint/0/0/0/", "nested more than 256 levels deep"}},
      {"chain of 8,000 templates", LevelHoldsAChain(8000, 1),
       {"Levels/Level0.json: /children/", "/template: template \"Chain/T0\" failed to load: ", "would be the 65th", "at most 64"},
       {"Levels/Level0.json: /children/", "/template: template \"Chain/T0\" failed to load: ", "at most 64"}},
      {"two of the next, 40 deep", LevelHoldsAChain(40, 2),
       {"template \"Chain/T0\" failed to load: ", "more than 100000 objects in one template"},
       {"more than 100000 objects in one template"}},
  };
  return cases;
}

TEST_F(BadInput, OptionsOutOfRangeAreRefusedNamingTheOption) { Check(Options(), false); }
TEST_F(BadInput, ScriptNumbersOutOfRangeAreRefusedWithTheirLine) { Check(Scripts(), false); }
TEST_F(BadInput, DataTheGameCannotPlayEndsTheRunWithTheFileAndPlace) { Check(Data(), false); }
TEST_F(BadInput, TheValidatorRefusesTracksAndMeshSizesThatCannotWork) { Check(Validated(), true); }
TEST_F(BadInput, DeepHugeOrMissingDataIsRefusedByTheGameAndTheValidator) {
  for (const Broken& b : BrokenData()) {
    std::vector<std::string> game = b.game;
    // The game puts "Fatal: " before its reason; the validator's list goes without it, so the word
    // is added here and not in the table.
    game.insert(game.begin(), "Fatal: ");
    // Each call makes a new copy and applies the change to it, so the validator does not see files
    // the game's run may have touched.
    Check({{b.name, "--frames 600", "", b.change, 1, game}}, false);
    Check({{b.name, "", "", b.change, 1, b.validator}}, true);
  }
}

}  // namespace

namespace {

// A FIFO would wait for a writer and a device might never end: only a regular file is read.
TEST_F(BadInput, AScriptThatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path fifo = dir_ / "fifo.script";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Three ways a script can fail to be a file: the pipe would block when opened, /dev/zero would
  // never end, and /dev/null would read as an empty script with nothing to complain about.
  for (const std::string& script : {fifo.string(), std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(script);
    // A run that does hang ends after 60 s with status 124 and fails the check for 2.
    const Outcome r = Shell("timeout 60 " + std::string(CONVOY_BINARY_DIR) + "/convoy --headless --quiet --data-dir " +
                            (dir_ / "data").string() + " --script " + script);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("convoy: " + script + ": not a regular file"), std::string::npos) << r.output;
  }
}

// In a window the same failure closes the run too: a bounded or scripted run never waits on a
// message box (it would hang CI under Xvfb).
TEST_F(BadInput, AWindowRunThatCannotLoadItsSceneClosesWithoutWaiting) {
  // The test needs a virtual X server, so a machine without xvfb-run skips it instead of failing.
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // There is no --headless here, so a window is really opened. The -a option picks a free display
  // number, which lets such tests run side by side, and xvfb-run passes on the status of the
  // program it started.
  const Outcome r = Shell("timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(CONVOY_BINARY_DIR) +
                          "/convoy --quiet --frames 30 --scene NoSuchScene --data-dir " + (dir_ / "window").string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Scenes/NoSuchScene.json: missing"), std::string::npos) << r.output;
}

}  // namespace
