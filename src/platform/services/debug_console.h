// The developer's way into the debug console: the window's console overlay and a script's
// `console NAME` list and run its commands through here. A run logs "Console: NAME" and writes one
// trace line, kind "console" named after the command, with the lines the command logged.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::sdk {

struct ConsoleCommand {
  std::string name;
  std::string description;
};

// The running engine's console commands, in name order; none while the console is not started.
std::vector<ConsoleCommand> ListConsoleCommands();
// Runs one: the lines it logged, or nullopt with `error` saying why it could not run (no engine, the
// console not started, no such command).
std::optional<std::vector<std::string>> RunConsoleCommand(const std::string& name, std::string* error = nullptr);

}  // namespace platform::sdk
