#include "publisher/vantrel_logger.h"

#include "platform/platform.h"
#include "platform/services/sdk_services.h"
#include "publisher/vantrel_settings.h"

namespace {
VantrelLogger::Observer& ObserverSlot() {
  static VantrelLogger::Observer o;
  return o;
}

void Write(const std::string& message, V_LogType logType) {
  switch (logType) {
    case V_LogType::Message: platform::LogInfo(message); break;
    case V_LogType::Warning: platform::LogWarning(message); break;
    case V_LogType::Error: platform::LogError(message); break;
    default: return;  // any other type writes nothing
  }
  if (auto& o = ObserverSlot()) o(message, logType);
}
}  // namespace

VantrelLogLevel VantrelLogger::ConfiguredLevel() {
  // Settings are read on the main thread only; a worker sees the level through the posted write.
  if (auto* s = Vantrel::Settings::VantrelSettings::Instance(); s && s->GeneralSettings())
    return s->GeneralSettings()->VantrelEventsLogLevel();
  return Vantrel::Settings::VantrelGeneralSettings::kDefaultLogLevel;
}

void VantrelLogger::LogMessage(const std::string& message, VantrelLogLevel priority, V_LogType logType) {
  // A line from the analytics worker is written on the main thread, in order, before the worker's
  // continuation resumes there.
  platform::sdk::RunOnMainThread([message, priority, logType] {
    if (ConfiguredLevel() < priority) return;
    Write(message, logType);
  });
}

void VantrelLogger::SetObserver(Observer observer) { ObserverSlot() = std::move(observer); }
