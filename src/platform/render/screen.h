// The window's size in pixels (screen convention: origin bottom-left, y up). Headless runs take it
// from EngineConfig width/height when the engine is made; the window updates it when resized.
#pragma once

#include <cstdint>

#include "platform/core/math.h"

namespace platform {

class Screen {
 public:
  static int width();
  static int height();
  static Vec2 size() { return {static_cast<float>(width()), static_cast<float>(height())}; }
  static float aspect() { return height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.f; }
  // Changes the size (window resize, tests); sizes below 1 pixel are raised to 1.
  static void SetSize(int w, int h);
  // Incremented by every size change, so layouts know when to recompute.
  static uint32_t version();
};

}  // namespace platform
