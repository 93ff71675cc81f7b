// Input from a window, already in the screen convention (pixels, origin bottom-left, y up). The window
// turns its native events into WindowEvents once (see sdl_input.h); WindowInput queues the pointer and
// key events and hands them to platform::Input a frame at a time, merged with the scripted input so a
// script can still drive a windowed run.
#pragma once

#include <deque>

#include "platform/core/math.h"
#include "platform/input/input.h"

namespace platform {

struct WindowEvent {
  enum class Kind { Quit, Minimized, Restored, Resized, PointerDown, PointerMove, PointerUp, KeyDown };
  Kind kind = Kind::Quit;
  Vec2 position{0.f};  // pointer events: screen pixels
  int width = 0, height = 0;  // Resized: the new drawable size in pixels
  Key key = Key::None;        // KeyDown
};

// Window coordinates (origin top-left, y down, in window units) to screen pixels, for a window of
// `window` units whose drawable is `drawable` pixels (they differ on high-density displays).
Vec2 WindowToScreen(Vec2 window_pos, Vec2 window, Vec2 drawable);
// A touch position normalised to 0..1 (origin top-left) to screen pixels.
Vec2 TouchToScreen(Vec2 normalized, Vec2 drawable);

class WindowInput final : public InputSource {
 public:
  // `scripted` is polled first each frame (may be null).
  explicit WindowInput(InputSource* scripted = nullptr) : scripted_(scripted) {}

  // Pointer and key events; other kinds are ignored here.
  void Push(const WindowEvent& e);
  // Hands over the events of one frame: at most one press and then one release, so a quick click
  // read in one poll is pressed and released (and a button clicked) in that frame. A press that
  // follows a release waits for the next frame, with everything after it.
  void Poll(InputFrame& frame) override;
  // Drops queued events and forgets a held pointer (the window lost focus or was minimised).
  void Reset();
  bool PointerHeld() const { return held_; }

 private:
  InputSource* scripted_;
  std::deque<WindowEvent> queue_;
  bool held_ = false;
};

}  // namespace platform
