// The smaller outside SDKs: attribution, social network, ad network, product analytics and the in-game
// debug console.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::sdk {

// ---- attribution ---------------------------------------------------------------------------------

enum class AttributionEnvironment { Sandbox = 0, Production = 1 };
const char* AttributionEnvironmentName(int environment);  // "sandbox", "production"

struct AttributionConfig {
  std::string appToken;
  int environment = 1;
  bool allowSuppressLogLevel = false;
  int logLevel = 3;
  bool sendInBackground = false;
  bool eventBufferingEnabled = false;
  bool launchDeferredDeeplink = true;
};

struct AdRevenue {
  std::string source;
  double revenue = 0;
  std::string currency;
  std::string network;
  std::string adUnit;
  std::string placement;
  std::vector<std::pair<std::string, std::string>> callbackParameters;
};

class IAttribution {
 public:
  // The attribution SDK's source identifier for revenue reported by the ad-mediation SDK.
  static constexpr const char* kSourceMediation = "mediation_sdk";

  virtual ~IAttribution() = default;
  virtual void AddSessionCallbackParameter(const std::string& key, const std::string& value) = 0;
  virtual void Start(const AttributionConfig& config) = 0;
  virtual bool IsStarted() const = 0;
  virtual void TrackAdRevenue(const AdRevenue& revenue) = 0;
};

// ---- social network ------------------------------------------------------------------------------

class ISocialNetwork {
 public:
  virtual ~ISocialNetwork() = default;
  virtual bool IsInitialized() const = 0;
  // Initialises; `onInitComplete` runs once it has (the stand-in: in the next frame).
  virtual void Init(std::function<void()> onInitComplete) = 0;
  virtual void ActivateApp() = 0;
};

// ---- ad network ----------------------------------------------------------------------------------

class IAdNetwork {
 public:
  virtual ~IAdNetwork() = default;
  virtual void Initialize() = 0;
};

// ---- product analytics ---------------------------------------------------------------------------

enum class ProgressionStatus { Start = 0, Complete = 1, Fail = 2 };
const char* ProgressionStatusName(ProgressionStatus s);  // "Start", "Complete", "Fail"

class IProductAnalytics {
 public:
  virtual ~IProductAnalytics() = default;
  virtual void Initialize() = 0;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression) = 0;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression, int score) = 0;
};

// ---- debug console -------------------------------------------------------------------------------

class IDebugConsole {
 public:
  virtual ~IDebugConsole() = default;
  virtual void Open() = 0;
  virtual bool IsOpen() const = 0;
  // A command registered again replaces the earlier one.
  virtual void RegisterCommand(const std::string& name, const std::string& description, std::function<void()> run) = 0;
  virtual bool HasCommand(const std::string& name) const = 0;
  // The registered commands' names, in name order.
  virtual std::vector<std::string> Commands() const = 0;
  virtual std::string Description(const std::string& name) const = 0;
  // Runs a command by name; false when there is none.
  virtual bool Execute(const std::string& name) = 0;
};

}  // namespace platform::sdk
