// A placeholder ads service that only logs and reports success. Nothing in the game constructs it.
#pragma once

#include <functional>
#include <string>

#include "framework/services/all_services.h"

namespace game {

// (result, error, amount)
using AdCallback = std::function<void(const std::string&, const std::string&, int)>;

class IAdsModule {
 public:
  virtual ~IAdsModule() = default;
  virtual bool AdsIsEnable() const = 0;
  virtual bool RewardedAdsIsReady() const = 0;
  virtual bool InterstitialAdsIsReady() const = 0;
  virtual void Initialize() = 0;
  virtual void LoadBanner() = 0;
  virtual void ShowReward(const AdCallback& callback, const std::string& adPlacement, int amount) = 0;
  virtual void ShowInterstitial(const AdCallback& callback, const std::string& adPlacement) = 0;
};

class INetworkChecker {
 public:
  virtual ~INetworkChecker() = default;
  virtual bool NetworkIsEnable() const = 0;
};

struct AdPlacements {
  static constexpr const char* InterstitialNextLevel = "Interstitial_NextLevel";
  static constexpr const char* InterstitialRestartClick = "Interstitial_RestartClick";
};

class AdsModule final : public IAdsModule, public INetworkChecker, public IService {
 public:
  AdsModule() { Initialize(); }

  bool AdsIsEnable() const override { return _adsIsEnable; }
  void SetAdsIsEnable(bool on) { _adsIsEnable = on; }
  bool RewardedAdsIsReady() const override { return true; }
  bool InterstitialAdsIsReady() const override { return true; }
  void Initialize() override;
  void LoadBanner() override;
  // Calls back "success" at once, enabled or not; the callback must be given.
  void ShowReward(const AdCallback& callback, const std::string& adPlacement, int amount) override;
  void ShowInterstitial(const AdCallback& callback, const std::string& adPlacement) override;
  // True when the device reports that the internet is reachable.
  bool NetworkIsEnable() const override;

 private:
  bool _adsIsEnable = false;
};

}  // namespace game
