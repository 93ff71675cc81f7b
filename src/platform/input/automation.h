// What a headless script needs of the UI and the window: finding a button to click, writing the UI
// dump, taking a screenshot. The UI and drawing pieces fill these in; an empty hook means "not here".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/math.h"

namespace platform {

class Engine;

struct Automation {
  // Screen position of the first active, interactable button whose object path matches `pattern`
  // ('*' matches one object, '**' any depth), or nullopt.
  std::function<std::optional<Vec2>(const std::string& pattern)> find_button;
  std::function<bool(const std::string& file, std::string* error)> dump_ui;
  std::function<bool(const std::string& file, std::string* error)> screenshot;
  // With a window: polls its events, steps the engine by the real frame time and presents the
  // frame; false when the window was closed. Empty in a build or run without a window.
  std::function<bool(Engine& engine)> window_frame;

  static Automation& Get();
};

}  // namespace platform
