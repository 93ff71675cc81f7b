/*
 * Converts SDL events into window events with positions in screen coordinates. Mouse and touch
 * share one pointer: finger_ remembers which finger drives it from touch down to lift. Events of
 * no interest give nullopt.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>

namespace platform {

Key KeyFromSdl(int32_t k) {
  // SDL's letter and digit codes are consecutive, as are the Key values, so an offset is enough:
  // SDLK_c is 2 past SDLK_a and gives Key::C.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  switch (k) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_F1: return Key::F1;
    case SDLK_F2: return Key::F2;
    case SDLK_F3: return Key::F3;
    case SDLK_F4: return Key::F4;
    case SDLK_BACKQUOTE: return Key::BackQuote;
    default: return Key::None;
  }
}

// Size in pixels, which on high-density displays can be larger than the window size in which SDL
// reports the mouse.
Vec2 SdlEventTranslator::Drawable() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

std::optional<WindowEvent> SdlEventTranslator::Translate(const SDL_Event& e) {
  using K = WindowEvent::Kind;
  // Mouse positions are in window units, so the conversion needs both the window size and the
  // drawable size.
  auto pointer = [&](K kind, int x, int y) -> WindowEvent {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const Vec2 p = WindowToScreen({static_cast<float>(x), static_cast<float>(y)},
                                  {static_cast<float>(ww), static_cast<float>(wh)}, Drawable());
    return {kind, p, 0, 0, Key::None};
  };
  // SDL gives finger positions as fractions of the window, so the drawable size alone is enough.
  auto touch = [&](K kind) -> WindowEvent {
    return {kind, TouchToScreen({e.tfinger.x, e.tfinger.y}, Drawable()), 0, 0, Key::None};
  };
  switch (e.type) {
    case SDL_QUIT: return WindowEvent{K::Quit};
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return WindowEvent{K::Quit};
        case SDL_WINDOWEVENT_MINIMIZED: return WindowEvent{K::Minimized};
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: return WindowEvent{K::Restored};
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          // Reports pixels rather than the window units carried by the event.
          const Vec2 d = Drawable();
          return WindowEvent{K::Resized, {}, static_cast<int>(d.x), static_cast<int>(d.y)};
        }
        default: return std::nullopt;
      }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events; SDL's mouse copies of them are skipped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return pointer(e.type == SDL_MOUSEBUTTONDOWN ? K::PointerDown : K::PointerUp, e.button.x, e.button.y);
    case SDL_MOUSEMOTION:
      // While a finger is down, mouse movement must not pull the pointer away from it.
      if (e.motion.which == SDL_TOUCH_MOUSEID || finger_) return std::nullopt;
      return pointer(K::PointerMove, e.motion.x, e.motion.y);
    case SDL_FINGERDOWN:
      // The first finger keeps the pointer until it lifts. A second finger is ignored, and if it
      // is still down after that, it must touch again to take over.
      if (finger_) return std::nullopt;
      finger_ = e.tfinger.fingerId;
      return touch(K::PointerDown);
    case SDL_FINGERMOTION:
      if (!finger_ || *finger_ != e.tfinger.fingerId) return std::nullopt;
      return touch(K::PointerMove);
    case SDL_FINGERUP:
      if (!finger_ || *finger_ != e.tfinger.fingerId) return std::nullopt;
      finger_.reset();
      return touch(K::PointerUp);
    case SDL_KEYDOWN: {
      // A held key makes SDL send repeats; dropping them leaves one KeyDown per press.
      if (e.key.repeat) return std::nullopt;
      const Key k = KeyFromSdl(e.key.keysym.sym);
      if (k == Key::None) return std::nullopt;
      return WindowEvent{K::KeyDown, {}, 0, 0, k};
    }
    default: return std::nullopt;
  }
}

}  // namespace platform
