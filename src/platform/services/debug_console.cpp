/*
 * Lists and runs the console commands of the running engine. Both entry points look the console up
 * again on each call instead of keeping a pointer, so an engine that has gone or a console that is
 * not open gives an empty list or an error text.
 */
#include "platform/services/debug_console.h"

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"

namespace platform::sdk {

namespace {
IDebugConsole* StartedConsole() {
  SdkServices* services = SdkServices::GetOrNull();
  if (!services || !services->Console().IsOpen()) return nullptr;
  return &services->Console();
}
}  // namespace

std::vector<ConsoleCommand> ListConsoleCommands() {
  std::vector<ConsoleCommand> out;
  if (IDebugConsole* console = StartedConsole())
    for (const std::string& name : console->Commands()) out.push_back({name, console->Description(name)});
  return out;
}

std::optional<std::vector<std::string>> RunConsoleCommand(const std::string& name, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
    if (error) *error = why;
    return std::nullopt;
  };
  IDebugConsole* console = StartedConsole();
  if (!console) return fail("the debug console is not started (the publisher SDK's settings leave it off)");
  if (!console->HasCommand(name)) {
    std::string known;
    for (const std::string& n : console->Commands()) known += (known.empty() ? "" : ", ") + n;
    return fail("the debug console has no command \"" + name + "\" (it has: " + known + ")");
  }
  LogInfo("Console: " + name);
  // Starts after the "Console: NAME" line is logged, so that line stays out of the output. The
  // trace and the caller both get the lines captured here.
  log::Capture capture;
  console->Execute(name);
  Trace::Write("console", name, {{"output", capture.Lines()}});
  return capture.Lines();
}

}  // namespace platform::sdk
