/*
 * Converts window and touch positions to screen pixels, and turns a queue of window events into
 * one input frame per poll. Push fills the queue and Poll drains it in order, while held_ carries
 * the pointer's state, as polls have reported it, from one frame to the next.
 */
#include "platform/input/window_input.h"

namespace platform {

Vec2 WindowToScreen(Vec2 window_pos, Vec2 window, Vec2 drawable) {
  // A window side of zero, which would divide by zero, scales by 1.
  const Vec2 scale(window.x > 0 ? drawable.x / window.x : 1.f, window.y > 0 ? drawable.y / window.y : 1.f);
  // With a 600-unit window and a 1200-pixel drawable, y 100 becomes 1200 - 200 = 1000.
  return {window_pos.x * scale.x, drawable.y - window_pos.y * scale.y};
}

Vec2 TouchToScreen(Vec2 normalized, Vec2 drawable) {
  return {normalized.x * drawable.x, (1.f - normalized.y) * drawable.y};
}

void WindowInput::Push(const WindowEvent& e) {
  using K = WindowEvent::Kind;
  if (e.kind == K::PointerDown || e.kind == K::PointerMove || e.kind == K::PointerUp || e.kind == K::KeyDown)
    queue_.push_back(e);
}

// held_ stays set until Poll takes the queued release; a press still queued was never reported, so
// it goes without one.
void WindowInput::Reset() {
  std::optional<Vec2> last;
  for (const auto& e : queue_)
    if (e.kind != WindowEvent::Kind::KeyDown) last = e.position;
  queue_.clear();
  // The game saw the press, so it sees a release too.
  if (held_) queue_.push_back({WindowEvent::Kind::PointerUp, last.value_or(Vec2(0.f)), 0, 0, Key::None});
}

void WindowInput::Poll(InputFrame& frame) {
  using K = WindowEvent::Kind;
  // Cleared before the scripted source writes, so its input survives the merge below.
  frame = {};
  if (scripted_) scripted_->Poll(frame);
  const bool scripted_pointer = frame.pointer_pressed || frame.pointer_released;
  bool pressed = false, released = false;
  std::optional<Vec2> position;
  while (!queue_.empty()) {
    const WindowEvent& e = queue_.front();
    // One press, then one release, a frame; a press after the release waits for the next frame.
    if (e.kind == K::PointerDown && (pressed || released)) break;
    switch (e.kind) {
      case K::KeyDown: frame.keys_down.push_back(e.key); break;
      case K::PointerDown:
        // A second press while held only moves the pointer.
        if (!held_) {
          pressed = true;
          held_ = true;
        }
        position = e.position;
        break;
      case K::PointerUp:
        if (held_) {
          released = true;
          held_ = false;
        }
        position = e.position;
        break;
      case K::PointerMove: position = e.position; break;
      default: break;
    }
    queue_.pop_front();
  }
  frame.pointer_pressed = frame.pointer_pressed || pressed;
  frame.pointer_released = frame.pointer_released || released;
  // A scripted press or release keeps its own position.
  if (position && !scripted_pointer) frame.pointer_position = position;
}

}  // namespace platform
