#include "publisher/fps_viewer.h"

#include <limits>

#include "publisher/fps_measure_tool.h"

void FPSViewer::Start() {
  style = platform::GuiStyle{};
  style.fontSize = 50;
  style.bold = true;
}

void FPSViewer::OnGUI() {
  const float dt = platform::Time::deltaTime();
  // While the game's time stands still the quotient is infinite, shown as the smallest integer.
  fps = dt > 0 ? 1.0f / dt : std::numeric_limits<float>::infinity();
  platform::gui::Label("FPS: " + std::to_string(Vantrel::Internal::TruncateToInt32(fps)), style);
}

CONVOY_COMPONENT(FPSViewer);
