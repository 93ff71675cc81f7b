/*
 * Keeps one process-wide size in pixels and a version that rises only when the clamped size
 * differs, so setting 0x0 twice counts as one change.
 */
#include "platform/render/screen.h"

#include <algorithm>

namespace platform {

namespace {
int g_width = 540;
int g_height = 960;
uint32_t g_version = 1;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
uint32_t Screen::version() { return g_version; }

void Screen::SetSize(int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (w == g_width && h == g_height) return;
  g_width = w;
  g_height = h;
  ++g_version;
}

}  // namespace platform
