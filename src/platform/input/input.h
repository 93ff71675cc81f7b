// Input as the game sees it: keys pressed this frame and the primary pointer (touch, or the mouse
// standing in). Screen coordinates are pixels with the origin bottom-left, y up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {

enum class Key {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Space, Return, Escape, Tab, Backspace, Left, Right, Up, Down, F1, F2, F3, F4, BackQuote,
};

// "W", "Space", "Escape", "F1", "1"...; Key::None for an unknown name.
Key KeyFromName(const std::string& name);
const char* KeyName(Key k);

// What a source reports for one frame.
struct InputFrame {
  std::vector<Key> keys_down;
  bool pointer_pressed = false;   // went down this frame
  bool pointer_released = false;  // went up this frame
  std::optional<Vec2> pointer_position;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(InputFrame& frame) = 0;
};

// Feeds scripted keys and pointer actions, one frame at a time (headless runs, tests).
class ScriptedInput final : public InputSource {
 public:
  void PressKey(Key k) { pending_.keys_down.push_back(k); }
  void PointerDown(Vec2 pos) {
    pending_.pointer_pressed = true;
    pending_.pointer_position = pos;
  }
  void PointerUp(Vec2 pos) {
    pending_.pointer_released = true;
    pending_.pointer_position = pos;
  }
  void PointerMove(Vec2 pos) { pending_.pointer_position = pos; }
  void Poll(InputFrame& frame) override {
    frame = std::move(pending_);
    pending_ = {};
  }

 private:
  InputFrame pending_;
};

class Input {
 public:
  static Input& Current();
  static bool KeyDown(Key k) { return Current().GetKeyDown(k); }

  void SetSource(InputSource* s) { source_ = s; }
  InputSource* Source() const { return source_; }
  void BeginFrame();

  bool GetKeyDown(Key k) const;
  bool GetPointerDown() const { return pressed_; }
  bool GetPointer() const { return held_; }
  bool GetPointerUp() const { return released_; }
  Vec2 PointerPosition() const { return position_; }
  const std::vector<Key>& KeysDown() const { return keys_; }

 private:
  InputSource* source_ = nullptr;
  std::vector<Key> keys_;
  bool pressed_ = false, held_ = false, released_ = false;
  Vec2 position_{0};
};

}  // namespace platform
