/*
 * Translates between keys and their names, and turns each frame's report from the input source
 * into the state the game queries. BeginFrame replaces the keys and the press and release flags,
 * while the held flag and pointer position carry over between frames.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/core/world.h"

namespace platform {

namespace {
// The index is the Key value, so the order must match the enum: "1" is at 28, as is Key::Num1.
// BackQuote follows the last entry and is handled separately.
constexpr std::array<const char*, 50> kNames = {
    "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P",
    "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6",
    "7", "8", "9", "Space", "Return", "Escape", "Tab", "Backspace", "Left", "Right", "Up", "Down",
    "F1", "F2", "F3", "F4"};
}

Key KeyFromName(const std::string& name) {
  if (name == "BackQuote" || name == "`") return Key::BackQuote;
  for (size_t i = 1; i < kNames.size(); ++i) {
    const std::string n = kNames[i];
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return static_cast<Key>(i);
  }
  if (name == "Enter") return Key::Return;
  return Key::None;
}

const char* KeyName(Key k) {
  if (k == Key::BackQuote) return "BackQuote";
  const auto i = static_cast<size_t>(k);
  return i < kNames.size() ? kNames[i] : "None";
}

Input& Input::Current() { return World::Current().input(); }

void Input::BeginFrame() {
  InputFrame f;
  if (source_) source_->Poll(f);
  keys_ = std::move(f.keys_down);
  pressed_ = f.pointer_pressed;
  released_ = f.pointer_released;
  if (f.pointer_position) position_ = *f.pointer_position;
  // Release is applied after press, so a click within one frame reports both edges and ends not
  // held.
  if (pressed_) held_ = true;
  if (released_) held_ = false;
}

bool Input::GetKeyDown(Key k) const { return std::find(keys_.begin(), keys_.end(), k) != keys_.end(); }

}  // namespace platform
