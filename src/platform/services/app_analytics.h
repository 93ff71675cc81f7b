// App analytics with crash reporting and remote configuration. Events carry typed parameters (text,
// 64-bit integer, double); user properties are texts (an empty optional clears one). The stand-in keeps
// the events it collected while collection was on; remote values come from the configuration file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/reactive/task.h"

namespace platform::sdk {

using AnalyticsValue = std::variant<std::string, int64_t, double>;

struct AnalyticsParameter {
  std::string name;
  AnalyticsValue value;
};

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};
// "available", "unavailable_disabled" ...
const char* DependencyStatusName(DependencyStatus s);
std::optional<DependencyStatus> DependencyStatusFromName(const std::string& name);

struct CollectedEvent {
  std::string name;
  std::vector<AnalyticsParameter> parameters;
};

class IAppAnalytics {
 public:
  virtual ~IAppAnalytics() = default;
  // Completes with the state of the SDK's dependencies.
  virtual Task<DependencyStatus> CheckAndFixDependenciesAsync() = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual bool AnalyticsCollectionEnabled() const = 0;
  // The SDK's own log level (5: the most severe messages only).
  virtual void SetLogLevel(int level) = 0;
  virtual void SetUserProperty(const std::string& name, const std::optional<std::string>& value) = 0;
  virtual void LogEvent(const std::string& name) = 0;
  virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) = 0;
  // Events received while collection was on, the latest of them (main thread only).
  virtual std::vector<CollectedEvent> Collected() const = 0;
};

class ICrashReporting {
 public:
  virtual ~ICrashReporting() = default;
  virtual void SetUserId(const std::string& userId) = 0;
};

class IRemoteConfig {
 public:
  virtual ~IRemoteConfig() = default;
  virtual Task<void> SetDefaultsAsync(const std::vector<std::pair<std::string, AnalyticsValue>>& defaults) = 0;
  virtual Task<void> FetchAsync(double cacheExpirationSeconds) = 0;
  // Makes the fetched values the active ones; completes with whether anything changed.
  virtual Task<bool> ActivateAsync() = 0;
  virtual std::string GetString(const std::string& key) const = 0;
  virtual int64_t GetLong(const std::string& key) const = 0;
};

}  // namespace platform::sdk
