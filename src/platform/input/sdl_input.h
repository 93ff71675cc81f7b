// SDL's events as the game's window events: the mouse stands in for the primary touch, a touch's
// first finger is the primary pointer, and every position is converted here, once, to screen pixels
// (origin bottom-left, y up) of the window's drawable.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/input/input.h"
#include "platform/input/window_input.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

// The game's key for an SDL key code, or Key::None.
Key KeyFromSdl(int32_t keycode);

class SdlEventTranslator {
 public:
  explicit SdlEventTranslator(SDL_Window* window) : window_(window) {}
  // The window event for an SDL event, if it is one the game hears of.
  std::optional<WindowEvent> Translate(const SDL_Event& e);

 private:
  Vec2 Drawable() const;
  SDL_Window* window_;
  std::optional<int64_t> finger_;  // the primary touch while it is down
};

}  // namespace platform
