// An on-screen frame-rate label for development builds: drop the "Vantrel/FPSViewer" template (or
// the component) into a scene.
#pragma once

#include "platform/platform.h"
#include "platform/ui/gui.h"

class FPSViewer : public platform::GuiBehaviour {
 public:
  // Shared by every viewer: the rate of the last frame drawn.
  static inline float fps = 0;
  platform::GuiStyle style;

  void Start() override;
  void OnGUI() override;
};
