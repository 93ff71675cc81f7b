/*
 * Animates number labels and drives the energy bar with its pointer. A counter passes StartRoll a
 * start value and a target function; the Rolling routine then feeds the counter's own SetText
 * frame by frame and calls RollEnded once at the end. The energy bar does not roll: it redraws
 * when a watched energy value arrives, and its watcher lives from OnEnable to OnDisable. The
 * pointer only reads the fill of an image, so it needs no link to the bar's code.
 */
#include "ui/counters.h"

#include <algorithm>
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

void CountUpCounter::StartRoll(float from, std::function<float()> target) {
  platform::StartRoutine(Rolling(platform::Ref<CountUpCounter>(this), from, std::move(target)));
}

// Static, with the counter passed as a Ref that the routine keeps and tests before each step, so a
// counter destroyed between frames ends the loop before it is touched. The target is read once, at
// the first step.
platform::Routine CountUpCounter::Rolling(platform::Ref<CountUpCounter> self, float from, std::function<float()> target) {
  const float to = target();
  float t = 0;
  while (self) {
    // Checked before the division below, so a duration of 0 shows the target in the first step and
    // never divides by zero.
    if (t >= self->_duration) {
      self->SetText(static_cast<int>(to));
      self->RollEnded(static_cast<int>(to));
      co_return;
    }
    // The cast drops the fraction: from 0 to 10 over 1 second, t = 0.25 gives 2.5 and shows 2. The
    // exact target comes from the end branch above.
    self->SetText(static_cast<int>(from + (to - from) * std::clamp(t / self->_duration, 0.f, 1.f)));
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

void WinCoinsCounter::OnChangeCoinsCount(int amount) {
  StartRoll(0.f, [amount] { return static_cast<float>(amount); });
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
  // Captures the service pointer rather than the counter, and reads the card count when the roll
  // takes its first step.
  StartRoll(0.f, [vars] { return static_cast<float>(vars->CardsVeteranCount().Value()); });
}

void CardViewer::SetText(int count) {
  if (_text) _text->text = std::to_string(count);
}

// ---- energy bar ---------------------------------------------------------------------------------

void ProgressBar::Fields(platform::FieldTable& t) {
  t.Add("_fillBar", &ProgressBar::_fillBar).Add("_textValue", &ProgressBar::_textValue);
}

// The service is looked up once and kept, but the watcher is new with each enabling; OnDisable
// clears the old one, or watchers would pile up.
void ProgressBar::OnEnable() {
  if (!_gameVariables) _gameVariables = AllServices::Container().Single<IGameVariables>();
  if (!_gameVariables) return;
  IGameVariables* vars = _gameVariables;
  platform::rx::WatchValue<int>(vars->EnergyCount(), [this, vars](const int& v) { SetProgress(v, vars->MaxEnergy()); })
      .AddTo(_disposables);
}

void ProgressBar::OnDisable() { _disposables.Clear(); }

void ProgressBar::SetFill(float amount) {
  // A maximum of 0 would divide to NaN: show an empty bar instead.
  if (_fillBar) _fillBar->SetFillAmount(std::isfinite(amount) ? amount : 0.f);
}

// Changes the fill only; the label keeps its last text.
void ProgressBar::SetProgress(float amount) { SetFill(amount); }

void ProgressBar::SetProgress(int current, int full) {
  // Converted before dividing, since 30 / 120 as integers would be 0 instead of 0.25. With a full
  // value of 0, floats give NaN or infinity, which SetFill turns into 0.
  SetFill(static_cast<float>(current) / static_cast<float>(full));
  SetValue(current);
}

void ProgressBar::SetProgress(float current, float full) {
  SetFill(current / full);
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
  // The width comes from the imageSize field, not from the image: a fill of 0.25 and a width of
  // 400 give x = 100.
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
