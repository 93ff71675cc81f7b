// The log: stderr and "convoy.log" in the data folder, through spdlog. Warnings and errors also go to
// the run's trace. Game code logs short English texts.
#pragma once

#include <spdlog/spdlog.h>

#include <string>

namespace platform {

namespace log {
// Opens "convoy.log" in `folder` beside stderr; until then only stderr is used.
void Init(const std::string& folder, bool quiet = false);
void Shutdown();
void SetQuiet(bool quiet);
}  // namespace log

void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

}  // namespace platform
