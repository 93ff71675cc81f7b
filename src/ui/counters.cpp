/*
 * Counters and gauges of the game's UI: numbers that roll up to a value over time, and a fill bar
 * with a number and a pointer that follows it. The rolling counters share one routine, which
 * computes each frame's number and hands it to the counter's own SetText, so a counter decides
 * only when to roll and how the number looks. Values come from game-variable services looked up in
 * the container; the card counter and the energy bar also watch theirs for changes while enabled.
 */
#include "ui/counters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "framework/services/all_services.h"
#include "platform/core/time.h"
#include "platform/core/types.h"
#include "platform/reactive/observable.h"
#include "ui/abbrevation_utility.h"

namespace game {

void CountUpCounter::Fields(platform::FieldTable& t) {
  t.Add("_text", &CountUpCounter::_text).Add("_duration", &CountUpCounter::_duration);
}

void CountUpCounter::StartRoll(double from, std::function<double()> target) {
  platform::StartRoutine(Rolling(platform::Ref<CountUpCounter>(this), from, std::move(target)));
}

namespace {
// Truncated toward zero and clamped to the int range (NaN as 0).
int Whole(double v) {
  if (std::isnan(v)) return 0;
  // Clamping comes before the cast because converting an out-of-range double to int is undefined;
  // 3.9 gives 3 and -3.9 gives -3.
  return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
}  // namespace

platform::Routine CountUpCounter::Rolling(platform::Ref<CountUpCounter> self, double from, std::function<double()> target) {
  // The target is read once, so a value that changes during the roll does not move its end.
  const double to = target();
  double t = 0;
  // The reference is tested again after every frame: if the counter is gone, the roll stops
  // without calling RollEnded.
  while (self) {
    const double duration = self->_duration;
    // Ends on the exact target, whatever the last frame's length. A duration of 0 or less also
    // lands here at once, which keeps the division below from ever seeing 0.
    if (t >= duration) {
      self->SetText(Whole(to));
      self->RollEnded(Whole(to));
      co_return;
    }
    // Linear in time: from 0 to 50 over 2 seconds, 0.5 seconds in gives 12.5, shown as 12.
    self->SetText(Whole(from + (to - from) * std::clamp(t / duration, 0.0, 1.0)));
    co_await platform::NextFrame{};
    t += platform::Time::deltaTime();
  }
}

void CountUpCounter::ShowAbbreviated(int amount, const char* prefix) {
  if (_text) _text->text = prefix + AbbrevationUtility::AbbreviateNumber(static_cast<float>(amount));
}

// ---- win line and cards -------------------------------------------------------------------------

void WinCoinsCounter::Awake() { _gameVariables = AllServices::Container().Single<ITemporaryLevelVariables>(); }

void WinCoinsCounter::OnEnable() {
  if (_gameVariables) OnChangeCoinsCount(_gameVariables->CoinsCount().Value());
}

// Rolls from 0 each time, not from the number shown before.
void WinCoinsCounter::OnChangeCoinsCount(int amount) {
  StartRoll(0, [amount] { return amount; });
}

void WinCoinsCounter::SetText(int amount) {
  ShowAbbreviated(amount, "+");
}

void CardViewer::Start() {
  _isInitialized = true;
  _gameVariables = AllServices::Container().Single<IGameVariables>();
  Counting();
}

void CardViewer::OnEnable() {
  // The first enabling comes before Start, which rolls by itself.
  if (_isInitialized) Counting();
}

void CardViewer::Counting() {
  IGameVariables* vars = _gameVariables;
  if (!vars) return;
  // Must be set before the watcher is added: its immediate report then equals the target and
  // starts no second roll.
  _target = vars->CardsVeteranCount().Value();
  StartRoll(0, [vars] { return vars->CardsVeteranCount().Value(); });
  // The watcher reports the count at once (the roll above goes there), then every change while shown.
  platform::rx::WatchValue<int>(vars->CardsVeteranCount(), [this](const int& v) { OnChangeCardsCount(v); })
      .UntilDisable(this);
}

void CardViewer::OnChangeCardsCount(int count) {
  if (count == _target) return;
  // The new roll begins at the previous target, not at the number on screen: after 5, a count of 8
  // rolls from 5 to 8.
  const int from = _target;
  _target = count;
  StartRoll(from, [count] { return count; });
}

void CardViewer::SetText(int count) {
  if (_text) _text->text = std::to_string(count);
}

// ---- energy bar ---------------------------------------------------------------------------------

void ProgressBar::Fields(platform::FieldTable& t) {
  t.Add("_fillBar", &ProgressBar::_fillBar).Add("_textValue", &ProgressBar::_textValue);
}

void ProgressBar::OnEnable() {
  if (!_gameVariables) _gameVariables = AllServices::Container().Single<IGameVariables>();
  if (!_gameVariables) return;
  IGameVariables* vars = _gameVariables;
  // The maximum is read only when the count is reported, so a change of the maximum alone does not
  // redraw the bar.
  platform::rx::WatchValue<int>(vars->EnergyCount(), [this, vars](const int& v) { SetProgress(v, vars->MaxEnergy()); })
      .AddTo(_disposables);
}

// Drops the subscription, so that each enabling adds exactly one.
void ProgressBar::OnDisable() { _disposables.Clear(); }

void ProgressBar::SetFill(float amount) {
  // A maximum of 0 would divide to NaN: show an empty bar instead.
  if (_fillBar) _fillBar->SetFillAmount(std::isfinite(amount) ? amount : 0.f);
}

void ProgressBar::SetProgress(float amount) { SetFill(amount); }

void ProgressBar::SetProgress(int current, int full) {
  // Divided as floats, since 30 / 120 in ints would be 0 instead of 0.25.
  SetFill(static_cast<float>(current) / static_cast<float>(full));
  SetValue(current);
}

void ProgressBar::SetProgress(float current, float full) {
  SetFill(current / full);
  // The label drops the fraction, while the fill keeps it: 7.9 shows as 7.
  SetValue(static_cast<int>(current));
}

void ProgressBar::SetValue(int value) {
  if (_textValue) _textValue->text = std::to_string(value);
}

void ProgressPointer::Fields(platform::FieldTable& t) {
  t.Add("imageSize", &ProgressPointer::imageSize)
      .Add("rectTransform", &ProgressPointer::rectTransform)
      .Add("image", &ProgressPointer::image);
}

void ProgressPointer::Update() {
  if (!rectTransform || !image) return;
  // Runs every frame and sets y to 0, so a vertical offset given elsewhere does not last.
  rectTransform->SetAnchoredPosition({GetValueByPercent(image->fillAmount(), imageSize.x), 0.f});
}

CONVOY_COMPONENT(CoinsCounter);
CONVOY_COMPONENT(CoinsCounterTemp);
CONVOY_COMPONENT(WinCoinsCounter);
CONVOY_COMPONENT(CardViewer);
CONVOY_COMPONENT(ProgressBar);
CONVOY_COMPONENT(ProgressPointer);
CONVOY_COMPONENT(EnergryCounter);

}  // namespace game
