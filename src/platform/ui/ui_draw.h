// Draws the UI with Dear ImGui's draw lists, inside an ImGui frame that the window opens: world-space
// canvases first (far ones first, each facing the camera), then the screen canvases in sort order,
// then the immediate-mode labels on top. Only the window code calls these; game code never sees ImGui.
#pragma once

#include <vector>

namespace platform {

class UiModule;
struct UiDrawItem;

namespace ui_draw {

// Adds the game's fonts (DejaVu Sans, regular and bold, from the system's font folder; ImGui's own
// font scaled when they are missing) and the icons the sprites have asked for so far (see
// platform/ui/icon_font.h) to ImGui's atlas, outside an ImGui frame.
void LoadFonts();
// Notes the icons that the widgets about to be drawn name; true when one of them is not in the atlas
// yet, so that the atlas must be built again (LoadFonts) and its texture uploaded before the frame.
bool WantsNewIcons(const std::vector<UiDrawItem>& items);
// Asks for the icon of every sprite in the "Sprites" folder, so that one atlas built at start holds
// them all and no screen's first frame waits for a rebuild.
void WantEverySpriteIcon();
// Draws `items` (the screen widgets, from UiModule::DrawList), every world canvas and the labels of
// `ui` for a window of `height` pixels.
void Draw(UiModule& ui, const std::vector<UiDrawItem>& items, float height);

}  // namespace ui_draw
}  // namespace platform
