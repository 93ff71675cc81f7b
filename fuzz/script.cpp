// Headless scripts: any text parses into commands or fails with a "FILE:LINE: message" error, and
// every command that parses carries arguments the runner can use as they stand. A click's path is
// matched against a path of the start screen, which must end whatever the pattern holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/numbers.h"
#include "app/script.h"
#include "platform/ui/ui_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const app::Script s = app::Script::Parse(text, "fuzz.script");
    for (const auto& c : s.commands) {
      if (c.line < 1) std::abort();
      if (c.verb == "frames" && !app::ReadWhole(c.args.at(0), app::kMaxFrames)) std::abort();
      if (c.verb == "wait" && !app::ReadReal(c.args.at(0), 0, app::kMaxSeconds)) std::abort();
      if (c.verb == "click") platform::ui::MatchPath(c.args.at(0), "MainCanvas/StartPopup/Body/Upgrades/Shop/StartButton");
    }
  } catch (const app::ScriptError& e) {
    if (std::string(e.what()).rfind("fuzz.script:", 0) != 0) std::abort();
  }
  return 0;
}
