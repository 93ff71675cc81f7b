// The developer's console in the game: backquote shows or hides it (a script's `key BackQuote` too).
// In a window it is drawn over the game with ImGui: the debug console's commands, one button each,
// and what the last one run logged; a click on a button runs that command. Presses on the console
// do not reach the game.
#pragma once

#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

class ConsoleOverlay final : public WorldModule {
 public:
  // The running world's console, or nullptr.
  static ConsoleOverlay* Get();

  void BeginFrame() override;
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Runs a command as its button does and keeps what it logged for the console to show.
  void Run(const std::string& name);
  const std::vector<std::string>& Output() const { return output_; }

  // Where it first shows: at (10, 10) from the window's top left.
  static constexpr float kWidth = 520, kHeight = 360;

  // Window only, inside the window's ImGui frame.
  void DrawInWindow();
  // Window only: true when the console takes this event of the window (a press on it) away from the game.
  bool TakesEvent(const SDL_Event& e, SDL_Window* window);

 private:
  bool visible_ = false;
  std::vector<std::string> output_;
  Rect drawn_{0, 0, 0, 0};  // where it was last drawn, in drawable pixels from the top-left
};

}  // namespace platform
