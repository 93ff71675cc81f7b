// The buttons that spend coins on lasting upgrades between levels.
//
// Squad buttons (UpgradeCountSoldiers, UpgradeCountSupport): "upgrade {price}" and "{squads}/{max}";
// a click plays `press`, logs, and if the wallet holds the price raises the squad upgrade level and
// adds one squad to GameSettings (stored with it at the level's end). Once everything is bought
// (price -1) the button hides itself, also at every later enabling; otherwise each enabling plays `show`.
//
// Income and energy buttons (IncomeUp, PowerUp): the price as a plain number, the affordable or the
// unaffordable look (sprites swapped on `_icons`) following the wallet against the price; a click tries
// to buy whatever the look. The energy upgrade ends at its cap: the price is then -1, the label reads
// "MAX", the look is the unaffordable one and a click buys nothing.
#pragma once

#include <vector>

#include "platform/animation/animation.h"
#include "platform/animation/clip.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/reactive/observable.h"
#include "platform/ui/widgets.h"
#include "ui/button_animation_base.h"

namespace game {

class GameSettings;
class IGameVariables;

class UpgradeButton : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void OnEnable() override;
  void Start() override;

 protected:
  virtual void Enabled();
  virtual void Initialize();
  virtual void Upgrade();
  void SetPrice(int price);
  void SetCount(int current, int max);
  void RefreshFields();

  // The track the button sells.
  virtual int Price() const = 0;
  virtual void RaiseLevel() = 0;
  virtual int Count() const = 0;
  virtual void SetCountValue(int count) = 0;
  virtual int MaxCount() const = 0;
  virtual const char* LogLine() const = 0;

  platform::Ref<platform::Text> _priceField;
  platform::Ref<platform::Text> _countField;
  platform::Ref<platform::Animation> buttonAnimation;
  platform::ClipHandle press;
  platform::ClipHandle show;
  IGameVariables* gameVariables = nullptr;
  GameSettings* gameSettings = nullptr;
  platform::Ref<platform::Button> _button;
  bool _isInitialize = false;

 private:
  void Init();
  void Play(const platform::ClipHandle& clip);
};

class UpgradeCountSoldiers final : public UpgradeButton {
 protected:
  int Price() const override;
  void RaiseLevel() override;
  int Count() const override;
  void SetCountValue(int count) override;
  int MaxCount() const override;
  const char* LogLine() const override { return "Soldier upgrade"; }
};

class UpgradeCountSupport final : public UpgradeButton {
 protected:
  int Price() const override;
  void RaiseLevel() override;
  int Count() const override;
  void SetCountValue(int count) override;
  int MaxCount() const override;
  const char* LogLine() const override { return "Support upgrade"; }
};

// An upgrade button with an affordable and an unaffordable look.
class ButtonBase : public ButtonAnimationBase {
 public:
  static void Fields(platform::FieldTable& t);
  // The affordable look (nothing if already shown).
  void SetActive();
  // The unaffordable look (nothing if already shown).
  void SetUnactive();
  bool IsActive() const { return _isActive; }

 protected:
  std::vector<platform::Ref<platform::Image>> _icons;
  std::vector<platform::Sprite*> _activeSprites;
  std::vector<platform::Sprite*> _unactiveSprites;
  bool _isActive = true;

 private:
  void Show(const std::vector<platform::Sprite*>& sprites);
};

// Shared by the income and energy buttons: the price label and look follow a level and the wallet,
// and a click buys the next level.
class PricedUpgrade : public ButtonBase {
 public:
  static void Fields(platform::FieldTable& t);
  void SetText(int value);

 protected:
  void Initialize() override;
  virtual int Price() const = 0;
  virtual const platform::ObservableValue<int>& Level() const = 0;
  virtual void Buy() = 0;

  platform::Ref<platform::Text> _priceField;
  IGameVariables* _gameVariables = nullptr;
};

class IncomeUp final : public PricedUpgrade {
 public:
  void UpgradeCoin();

 protected:
  int Price() const override;
  const platform::ObservableValue<int>& Level() const override;
  void Buy() override { UpgradeCoin(); }
};

class PowerUp final : public PricedUpgrade {
 public:
  void UpgradeEnergy();

 protected:
  int Price() const override;
  const platform::ObservableValue<int>& Level() const override;
  void Buy() override { UpgradeEnergy(); }
};

}  // namespace game
