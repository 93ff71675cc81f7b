#include "platform/services/error_box.h"

#include <SDL.h>

namespace platform {

bool ShowErrorBox(const std::string& title, const std::string& text) {
  // A long list of data problems would make a box taller than the screen.
  std::string shown = text.size() > 2000 ? text.substr(0, 2000) + "\n... (the rest is in convoy.log)" : text;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), shown.c_str(), nullptr) == 0;
}

}  // namespace platform
