// The HUD's counters: the wallet (CoinsCounter), the coins of the level being played
// (CoinsCounterTemp), the win screen's "+N" line (WinCoinsCounter) and the veteran cards (CardViewer),
// each counting up (or down) to its value over `_duration` seconds; the energy bar (ProgressBar) with
// its pointer (ProgressPointer), which is also what a scene load can report its progress to. They read
// the player's progress and the level's values and never change them.
//
// A roll runs once a frame on the world's shared routine runner, not tied to its counter (it finishes
// even if the counter is hidden meanwhile; it stops if the counter is destroyed). A new value starts a
// new roll without stopping the one running: both write until the older ends, the newer ends last
// and leaves its value. The wallet and level-coin counters start each roll from the last value a roll
// reached, not from what is on screen. A roll counts in double, which holds every int exactly, and
// shows whole numbers clamped to the int range: a count near the int maximum never wraps to negative.
#pragma once

#include <functional>

#include "framework/progress/game_variables.h"
#include "framework/scene_loader.h"
#include "framework/services/all_services.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/subscription.h"
#include "platform/reactive/observable.h"
#include "platform/reactive/routine.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace game {

// What the four count-up counters share: the label and the roll.
class CountUpCounter : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  platform::Text* Label() const { return _text.Get(); }

 protected:
  explicit CountUpCounter(float duration) : _duration(duration) {}
  // Shows `amount` the counter's way.
  virtual void SetText(int amount) = 0;
  // Called with the target when a roll ends.
  virtual void RollEnded(int /*target*/) {}
  // Starts a roll from `from` to the value `target()` gives at its first step.
  void StartRoll(double from, std::function<double()> target);
  // The label shows `amount` abbreviated, prefixed with `prefix`.
  void ShowAbbreviated(int amount, const char* prefix = "");

  platform::Ref<platform::Text> _text;
  float _duration;

 private:
  static platform::Routine Rolling(platform::Ref<CountUpCounter> self, double from, std::function<double()> target);
};

// A coin count shown abbreviated ("12.3k"), watched from the moment the counter wakes; each roll
// starts from the value the last finished roll reached.
template <class TValues>
class CoinRollCounter : public CountUpCounter {
 public:
  static void Fields(platform::FieldTable& t) { CountUpCounter::Fields(t); }
  void Awake() override {
    _gameVariables = AllServices::Container().Single<TValues>();
    if (_gameVariables)
      platform::rx::WatchValue<int>(_gameVariables->CoinsCount(), [this](const int& v) { OnChangeCoinsCount(v); })
          .AddTo(this);
  }
  void OnChangeCoinsCount(int amount) {
    StartRoll(_lastValue, [amount] { return amount; });
  }
  void SetText(int amount) override { ShowAbbreviated(amount); }
  int LastValue() const { return _lastValue; }

 protected:
  explicit CoinRollCounter(float duration) : CountUpCounter(duration) {}
  void RollEnded(int target) override { _lastValue = target; }

  TValues* _gameVariables = nullptr;
  int _lastValue = 0;
};

// The wallet.
class CoinsCounter final : public CoinRollCounter<IGameVariables> {
 public:
  CoinsCounter() : CoinRollCounter(0.2f) {}
};

// The coins of the level being played; `_duration` is 0 (each value at once) unless the template sets
// one.
class CoinsCounterTemp final : public CoinRollCounter<ITemporaryLevelVariables> {
 public:
  CoinsCounterTemp() : CoinRollCounter(0.f) {}
};

// "+N" with the level's coins, counted from 0 every time it is shown.
class WinCoinsCounter final : public CountUpCounter {
 public:
  WinCoinsCounter() : CountUpCounter(0.2f) {}
  static void Fields(platform::FieldTable& t) { CountUpCounter::Fields(t); }
  void Awake() override;
  void OnEnable() override;
  void OnChangeCoinsCount(int amount);
  void SetText(int amount) override;

 private:
  ITemporaryLevelVariables* _gameVariables = nullptr;
};

// The veteran cards as a plain number, counted from 0 when it starts and every time it is shown again.
// While shown it follows the count as the wallet does: each change rolls from the count it last
// rolled to, to the new one.
class CardViewer final : public CountUpCounter {
 public:
  CardViewer() : CountUpCounter(1.f) {}
  static void Fields(platform::FieldTable& t) { CountUpCounter::Fields(t); }
  void Start() override;
  void OnEnable() override;
  void Counting();
  void SetText(int count) override;

 private:
  void OnChangeCardsCount(int count);

  IGameVariables* _gameVariables = nullptr;
  bool _isInitialized = false;
  int _target = 0;  // of the last roll started
};

// The energy bar: while enabled, its fill shows the current energy over the maximum and its label the
// current energy. As a scene load's progress view it shows the load's progress as the fill.
class ProgressBar final : public platform::Component, public IProgressView {
 public:
  static void Fields(platform::FieldTable& t);
  void OnEnable() override;
  void OnDisable() override;

  void SetProgress(float amount) override;
  void SetProgress(int current, int full);
  void SetProgress(float current, float full);
  void SetValue(int value);

 private:
  void SetFill(float amount);

  platform::Ref<platform::Image> _fillBar;
  platform::Ref<platform::Text> _textValue;
  IGameVariables* _gameVariables = nullptr;
  platform::SubscriptionBag _disposables;
};

// Keeps a marker at the end of a horizontal fill: once a frame its anchored position becomes
// (fill amount x the bar's width, 0).
class ProgressPointer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void Update() override;
  static float GetValueByPercent(float percent, float fullValue) { return percent * fullValue; }

  platform::Vec2 imageSize{0.f};
  platform::Ref<platform::RectTransform> rectTransform;
  platform::Ref<platform::Image> image;
};

// Marks the energy counter's object; no behaviour of its own.
class EnergryCounter final : public platform::Component {};

}  // namespace game
