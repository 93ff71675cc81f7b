// Makers of the local stand-ins (used by SdkServices; tests may build their own).
#pragma once

#include <memory>

#include "platform/services/ad_mediation.h"
#include "platform/services/app_analytics.h"
#include "platform/services/other_sdks.h"
#include "platform/services/sdk_services.h"

namespace platform::sdk {

struct AnalyticsStandIns {
  std::unique_ptr<IAppAnalytics> analytics;
  std::unique_ptr<ICrashReporting> crash;
  std::unique_ptr<IRemoteConfig> remote_config;
};

std::unique_ptr<IAdMediation> MakeStandInMediation(SdkServices& services);
AnalyticsStandIns MakeStandInAnalytics(SdkServices& services);
std::unique_ptr<IAttribution> MakeStandInAttribution(SdkServices& services);
std::unique_ptr<ISocialNetwork> MakeStandInSocial(SdkServices& services);
std::unique_ptr<IAdNetwork> MakeStandInAdNetwork(SdkServices& services);
std::unique_ptr<IProductAnalytics> MakeStandInProductAnalytics(SdkServices& services);
std::unique_ptr<IDebugConsole> MakeStandInConsole(SdkServices& services);

// A secret as the trace shows it: "***" when set, "" when empty.
std::string Redacted(const std::string& secret);

}  // namespace platform::sdk
