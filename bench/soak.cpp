// A long session, headless: level after level won from the start click to the next-level click, with
// the D key whenever the truck stands at a stop point (as bench_level_play plays). Prints the resident
// memory (RSS) after levels 10, 100 and the last, and how it moved from level 10 on: a session that
// keeps something per level grows here without a plateau.
//
// Usage: bench_soak [LEVELS (300)]. Under the sanitizers (build-asan) it runs as a leak and memory
// check of a long session: `make soak-asan` plays 30 levels there.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_play.h"

using namespace platform;

namespace {

// Bytes the allocator has handed out and not had back: growth here is kept data, not fragmentation.
long HeapKb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

long RssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Steps until `click` finds its button (and clicks it) or `seconds` of game time pass.
bool ClickWhenThere(Engine& engine, const std::string& button, double seconds) {
  const double end = engine.world().time().time + seconds;
  while (engine.world().time().time < end) {
    if (ui::Click(engine, button)) return true;
    engine.Step();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int levels = argc > 1 ? std::atoi(argv[1]) : 300;
  if (levels < 1) {
    std::fprintf(stderr, "usage: bench_soak [LEVELS]\n");
    return 2;
  }
  log::SetQuiet(true);
  const std::string dir = "/tmp/convoy-soak-" + std::to_string(::getpid());
  std::string err;
  if (!PrepareDataDir(dir, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  SetDataDir(dir);
  PrefStore::Main().Open(dir + "/prefs.sqlite");
  PrefStore::Main().DeleteAll();
  long rss10 = 0;
  int status = 0;
  {
    Engine engine;
    game::GameBootstrapper* boot = bench::Boot(engine);
    for (int level = 1; level <= levels && status == 0; ++level) {
      if (!bench::WaitForStartScreen(engine, boot, 30) || !ClickWhenThere(engine, "MainCanvas/StartPopup/Body/StartButton", 30)) {
        std::fprintf(stderr, "level %d: no start button\n", level);
        status = 1;
        break;
      }
      const double start = engine.world().time().time;
      while (!boot->Machine()->IsActive<game::WinState>()) {
        if (engine.world().time().time - start > 600) {
          std::fprintf(stderr, "level %d: not won in 600 s of game time\n", level);
          status = 1;
          break;
        }
        if (game::TrackPoint* p = bench::PointWaiting()) {
          engine.scripted().PressKey(Key::D);
          bench::HurtOtherGuards(p);
        }
        engine.Step();
      }
      if (status == 0 && !ClickWhenThere(engine, "MainCanvas/WinPopup/Body/NextButton", 30)) {
        std::fprintf(stderr, "level %d: no next button\n", level);
        status = 1;
      }
      if (level == 10) rss10 = RssKb();
      if (level == 10 || level == 100 || level == levels) {
        // The sanitizers' allocator reports no heap figure.
        if (const long heap = HeapKb(); heap > 0)
          std::printf("level %d: RSS %ld KB, heap in use %ld KB\n", level, RssKb(), heap);
        else
          std::printf("level %d: RSS %ld KB\n", level, RssKb());
      }
      std::fflush(stdout);
    }
    if (status == 0 && levels >= 10) {
      const long last = RssKb();
      std::printf("from level 10 to %d: %+ld KB (%+.2f %%), %+.2f KB a level\n", levels, last - rss10,
                  100.0 * static_cast<double>(last - rss10) / static_cast<double>(rss10),
                  levels > 10 ? static_cast<double>(last - rss10) / (levels - 10) : 0.0);
    }
  }
  PrefStore::Main().Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
