// Immediate-mode labels for components that draw a label every frame (a frame-rate display), so game
// code never touches the drawing library. Labels stack down from the top-left corner of the window
// in the order they are drawn within a frame; headless nothing is drawn but the texts are kept.
//
//   class FpsLabel : public platform::GuiBehaviour {
//    public:
//     void OnGUI() override { platform::gui::Label("FPS: 60", {50, true}); }
//   };
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/render/registry.h"
#include "platform/ui/rect_transform.h"

namespace platform {

class UiModule;

struct GuiStyle {
  int fontSize = 14;  // window pixels
  bool bold = false;
  Color color = Color::White();
};

struct GuiLabel {
  std::string text;
  GuiStyle style;
  Rect rect;  // window pixels, placed by the layout column
};

// A component with an immediate-mode pass: OnGUI runs once a frame, after the cameras and before
// drawing, while the component is enabled and its object active.
class GuiBehaviour : public Component {
 public:
  virtual void OnGUI() {}
  void OnAttach() override;

 private:
  RegistryLink<GuiBehaviour> link_;
};

namespace gui {
// Draws a label in this frame's layout column (from OnGUI, or anywhere during the frame).
void Label(const std::string& text, const GuiStyle& style = {});
// The text of the last label drawn, in this frame or an earlier one ("" before the first).
const std::string& LastLabel();
}  // namespace gui

}  // namespace platform
