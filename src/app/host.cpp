#include "app/host.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/numbers.h"
#include "app/script.h"
#include "framework/states/game_states.h"
#include "platform/platform.h"
#include "platform/services/error_box.h"
#include "platform/services/sdk_services.h"
#include "publisher/external_data.h"

namespace app {

namespace fs = std::filesystem;

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  CLI::App cli{"Convoy: escort the truck through the level."};
  // Numbers are read as text and checked here: CLI11 would take "nan", wrap "-1" and saturate huge seeds.
  std::string frames, seconds, dt, seed;
  cli.add_flag("--headless", o.headless, "Run without a window (a virtual clock and no drawing)");
  cli.add_option("--frames", frames, "Stop after this many frames");
  cli.add_option("--seconds", seconds, "Stop after this many seconds of game time");
  cli.add_option("--dt", dt, "Frame time of a headless run in seconds (0.0001 to 1)");
  cli.add_option("--seed", seed, "Seed of the random generator (0 to 18446744073709551615)");
  cli.add_option("--data-dir", o.data_dir, "Folder for the preference store, the log and the SDK's files");
  cli.add_option("--script", o.script, "Timed input for a headless run")->check(CLI::ExistingFile);
  cli.add_option("--trace", o.trace, "Write the run's trace (JSON lines) to this file");
  cli.add_option("--resources", o.resources, "Resource folder (default: the bundled data)")->check(CLI::ExistingDirectory);
  cli.add_option("--scene", o.scene, "Start scene");
  cli.add_flag("--quiet", o.quiet, "Only warnings and errors on stderr");
  cli.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "convoy: " + std::string(e.what()) + "\nRun with --help for the options.\n";
  });
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is no failure; anything else the parser refuses is a bad command line like any other.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  std::string bad;
  auto refuse = [&](const char* option, const std::string& text, const std::string& want) {
    if (bad.empty()) bad = std::string(option) + ": \"" + text + "\" is not " + want;
  };
  if (cli.count("--frames")) {
    if (auto v = ReadWhole(frames, kMaxFrames))
      o.frames = static_cast<long>(*v);
    else
      refuse("--frames", frames, "a whole number of frames from 0 to " + std::to_string(kMaxFrames));
  }
  if (cli.count("--seconds")) {
    if (auto v = ReadReal(seconds, 0, kMaxSeconds))
      o.seconds = *v;
    else
      refuse("--seconds", seconds, RangeText(0, kMaxSeconds, "seconds"));
  }
  if (cli.count("--dt")) {
    if (auto v = ReadReal(dt, kMinFrameTime, kMaxFrameTime))
      o.dt = *v;
    else
      refuse("--dt", dt, RangeText(kMinFrameTime, kMaxFrameTime, "seconds"));
  }
  if (cli.count("--seed")) {
    if (auto v = ReadWhole(seed, UINT64_MAX))
      o.seed = *v;
    else
      refuse("--seed", seed, "a whole number from 0 to 18446744073709551615");
  }
  if (!bad.empty()) {
    std::cerr << "convoy: " << bad << "\n";
    return 2;
  }
  return std::nullopt;
}

namespace {

// Files the game keeps in its data folder (the store, the log, the SDK's files, the folder's lock); a
// name that begins with one of these is taken too ("prefs.sqlite-wal", "identifier.uid.new",
// "prefs.sqlite.corrupt-1700000000").
// The SDK's record paths start with the folder's slash.
constexpr const char* kDataFiles[] = {platform::kStoreFileName,
                                      platform::kLogFileName,
                                      Vantrel::Internal::SavedData::ExternalData::USER_DATA_PATH + 1,
                                      Vantrel::Internal::SavedData::ExternalData::STATS_DATA_PATH + 1,
                                      platform::sdk::SdkServices::kConfigFile,
                                      platform::kDeviceIdFileName,
                                      platform::kLockFileName};

bool IsDataFileName(const std::string& name) {
  for (const char* f : kDataFiles)
    if (name.rfind(f, 0) == 0) return true;
  return false;
}

// Where `p` leads: symbolic links followed even when their target does not exist yet.
fs::path Resolved(fs::path p) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) out = p.lexically_normal();
  // A folder not made yet keeps the slash it was given ("/new/"), which would hide its files.
  return out.has_filename() ? out : out.parent_path();
}

}  // namespace

bool TraceSparesTheDataFiles(const std::string& trace, const std::string& data_dir) {
  if (trace.empty()) return true;
  // Opening the trace truncates it: it must not be the store or another file of the data folder,
  // whatever way the path names it (a symbolic link, "..", or a hard link elsewhere).
  const fs::path target = Resolved(trace);
  const fs::path dir = Resolved(data_dir);
  fs::path taken;
  if (target.parent_path() == dir && IsDataFileName(target.filename().string())) taken = target;
  std::error_code ec;
  if (taken.empty() && fs::exists(target, ec))  // the same file under another name (a hard link)
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (IsDataFileName(e.path().filename().string()) && fs::equivalent(e.path(), target, ec)) taken = e.path();
  if (!taken.empty())
    std::cerr << "convoy: --trace: \"" << trace << "\" is " << taken.string()
              << ", a file the game keeps in its data folder; choose another trace file\n";
  return taken.empty();
}

namespace {
bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

// SIGTERM and SIGINT end the run as closing the window does: the handler only notes the signal, the
// frame loop sees it and the run shuts down as usual.
volatile std::sig_atomic_t g_quitSignal = 0;
extern "C" void NoteQuitSignal(int signal) { g_quitSignal = signal; }

class QuitSignals {
 public:
  QuitSignals() {
    g_quitSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = NoteQuitSignal;
    // Writes under way go on; a second signal ends a shutdown that hangs.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
    ::sigaction(SIGINT, &sa, &oldInt_);
  }
  ~QuitSignals() {
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGINT, &oldInt_, nullptr);
  }
  static int Caught() { return g_quitSignal; }
  // The shell's convention: 128 plus the signal's number.
  static int ExitStatus() { return 128 + g_quitSignal; }

 private:
  struct sigaction oldTerm_ {}, oldInt_ {};
};

// A run that cannot start says why on stderr, and in a box to a player at a window, who reads no stderr.
int StopAtStart(const std::string& why, bool playerAtWindow) {
  std::cerr << "convoy: " << why << "\n";
  if (playerAtWindow) platform::ShowErrorBox("Convoy cannot start", why);
  return 1;
}

// Opens the preference store; false (the reason in the log) when it cannot be opened: a run that
// could keep nothing the player does does not start.
bool OpenStore(const std::string& dataDir, std::string* why) {
  platform::log::Capture said;
  if (platform::PrefStore::Main().Open(dataDir + "/" + platform::kStoreFileName)) return true;
  *why = said.Lines().empty() ? "cannot open the preference store in " + dataDir : said.Lines().back();
  return false;
}
}  // namespace

int Run(const Options& o) {
  std::optional<Script> script;
  try {
    if (!o.script.empty()) script = Script::Load(o.script);
  } catch (const ScriptError& e) {
    std::cerr << "convoy: " << e.what() << "\n";
    return 2;
  }
  const bool headless = o.headless || !HasDisplay();
  const bool bounded = o.frames || o.seconds;
  if (headless && !bounded && !script) {
    std::cerr << "convoy: a headless run needs --frames, --seconds or --script\n";
    return 2;
  }

  const bool playerAtWindow = !headless && !script && !bounded;
  const std::string data_dir = o.data_dir.empty() ? platform::DefaultDataDir() : o.data_dir;
  if (!TraceSparesTheDataFiles(o.trace, data_dir)) return 2;
  std::string err;
  // Nothing is written to a folder the game cannot use, or one another copy of the game holds.
  platform::DataDirLock lock;
  if (!platform::PrepareDataDir(data_dir, &err) || !lock.Acquire(data_dir, &err)) return StopAtStart(err, playerAtWindow);
  QuitSignals quitSignals;
  platform::SetDataDir(data_dir);
  platform::log::Init(data_dir, o.quiet);
  if (!o.trace.empty() && !platform::Trace::Open(o.trace)) {
    std::cerr << "convoy: cannot write the trace " << o.trace << "\n";
    return 1;
  }
  if (!o.resources.empty()) platform::Resources::SetRoot(o.resources);
  if (!OpenStore(data_dir, &err)) {
    platform::Trace::Close();
    platform::log::Shutdown();
    return StopAtStart(err, playerAtWindow);
  }

  platform::EngineConfig cfg;
  cfg.headless = headless;
  cfg.seed = o.seed;
  cfg.frame_dt = o.dt;
  cfg.virtual_clock = headless;
  int status = 0;
  std::optional<platform::Engine> engine;
  try {
    engine.emplace(cfg);
    platform::LogInfo(std::string("Convoy starting ") + (headless ? "headless" : "in a window") + ", data in " + data_dir);
    engine->world().scenes().LoadScene(o.scene);
    std::optional<ScriptRunner> runner;
    if (script) runner.emplace(std::move(*script));
    long frames = 0;
    bool closed = false;  // by the player: the window, SIGTERM or SIGINT
    while (true) {
      if ((closed = QuitSignals::Caught() != 0)) break;
      if (o.frames && frames >= *o.frames) break;
      if (o.seconds && engine->world().time().time >= *o.seconds - 1e-9) break;
      if (const std::string e = platform::Trace::Error(); !e.empty()) throw std::runtime_error(e);
      if (runner) {
        runner->BeforeFrame(*engine);
        if (runner->QuitRequested()) break;
        if (runner->Finished() && !bounded) break;
      }
      if (auto& window_frame = platform::Automation::Get().window_frame; window_frame && !headless) {
        if ((closed = !window_frame(*engine))) break;
      } else {
        engine->Step();
      }
      ++frames;
    }
    if (closed) game::SaveProgressOnQuit();
    if (QuitSignals::Caught()) status = QuitSignals::ExitStatus();
    platform::LogInfo("Convoy stopping after " + std::to_string(frames) + " frames" +
                      (QuitSignals::Caught() ? " on signal " + std::to_string(QuitSignals::Caught()) : ""));
  } catch (const ScriptError& e) {
    platform::LogError(e.what());
    status = 2;
  } catch (const std::exception& e) {
    platform::LogError(std::string("Fatal: ") + e.what());
    status = 1;
    // A player who started the game from a desktop reads no log: tell them, while the window is
    // still up. Scripted or bounded runs (tests, CI under Xvfb) must never wait on a box.
    if (engine && playerAtWindow)
      platform::ShowErrorBox("Convoy cannot go on", std::string(e.what()) + "\n\nThe log is in " + data_dir + "/convoy.log");
  }
  engine.reset();
  platform::PrefStore::Main().Close();
  platform::Trace::Close();
  if (const std::string e = platform::Trace::Error(); !e.empty() && status == 0) {
    platform::LogError(e);  // the last lines, or the close, did not reach the disk
    status = 1;
  }
  platform::log::Shutdown();
  return status;
}

}  // namespace app
