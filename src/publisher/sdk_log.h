// Shorthand for the SDK's own log lines.
#pragma once

#include <string>

#include "publisher/vantrel_logger.h"

namespace Vantrel::Internal {
inline void Log(const std::string& text, VantrelLogLevel priority = VantrelLogLevel::Suppress,
                V_LogType type = V_LogType::Message) {
  VantrelLogger::LogMessage(text, priority, type);
}
}  // namespace Vantrel::Internal
