/*
 * Shows the debug console's commands as ImGui buttons over the game and keeps the lines of the
 * last one run. BeginFrame() toggles visibility, DrawInWindow() draws and records the rectangle it
 * covered, and TakesEvent() tests presses against that rectangle, so a press is judged by the last
 * drawn frame.
 */
#include "platform/ui/console_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/registry.h"
#include "platform/services/debug_console.h"

namespace platform {

CONVOY_WORLD_MODULE(650, "console", {
  (void)engine;
  return std::make_unique<ConsoleOverlay>();
});

ConsoleOverlay* ConsoleOverlay::Get() { return CurrentModule<ConsoleOverlay>(); }

void ConsoleOverlay::BeginFrame() {
  if (Input::KeyDown(Key::BackQuote)) visible_ = !visible_;
}

void ConsoleOverlay::Run(const std::string& name) {
  std::string error;
  // Either result replaces the earlier output; a failed command leaves its error as the single
  // line.
  if (auto lines = sdk::RunConsoleCommand(name, &error))
    output_ = std::move(*lines);
  else
    output_ = {error};
}

void ConsoleOverlay::DrawInWindow() {
  if (!visible_) {
    drawn_ = {0, 0, 0, 0};
    return;
  }
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Console", &visible_, ImGuiWindowFlags_NoCollapse)) {
    ImGui::SetWindowFontScale(0.7f);  // the game's font is sized for its screens
    const auto commands = sdk::ListConsoleCommands();
    if (commands.empty()) ImGui::TextWrapped("The debug console is not started.");
    for (const auto& c : commands) {
      if (ImGui::Button(c.name.c_str())) Run(c.name);
      ImGui::SameLine();
      ImGui::TextUnformatted(c.description.c_str());
    }
    ImGui::Separator();
    // The "%s" keeps percent signs in logged text from being read as formats.
    for (const auto& line : output_) ImGui::TextWrapped("%s", line.c_str());
  }
  // Position and size belong to the current ImGui window, so they are read before End(), which
  // must run even when Begin() returns false.
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  drawn_ = {at.x, at.y, size.x, size.y};
  ImGui::End();
}

bool ConsoleOverlay::TakesEvent(const SDL_Event& e, SDL_Window* window) {
  if (!visible_) return false;
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  // Mouse events come in window units, but drawn_ is in drawable pixels. With a 540-wide window
  // and a 1080-wide drawable, x = 100 becomes 200.
  const Vec2 window_to_drawable(ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.f,
                                wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.f);
  Vec2 at;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: at = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}; break;
    // The wheel scrolls the console and still goes on to the game.
    case SDL_MOUSEWHEEL: ImGui_ImplSDL2_ProcessEvent(&e); return false;
    default: return false;
  }
  ImGui_ImplSDL2_ProcessEvent(&e);  // a click shorter than a frame still reaches the buttons
  // Releases always go on to the game, which ignores one without its press.
  return e.type == SDL_MOUSEBUTTONDOWN && drawn_.Contains(at * window_to_drawable);
}

}  // namespace platform
