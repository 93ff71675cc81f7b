// Draws the UI with Dear ImGui's draw lists, inside an ImGui frame that the window opens: world-space
// canvases first (far ones first, each facing the camera), then the screen canvases in sort order,
// then the immediate-mode labels on top. Only the window code calls these; game code never sees ImGui.
#pragma once

namespace platform {

class UiModule;

namespace ui_draw {

// Adds the game's fonts (DejaVu Sans, regular and bold, from the system's font folder; ImGui's own
// font scaled when they are missing) to ImGui's atlas, before its first frame.
void LoadFonts();
// Draws every canvas and label of `ui` for a window of `height` pixels.
void Draw(UiModule& ui, float height);

}  // namespace ui_draw
}  // namespace platform
