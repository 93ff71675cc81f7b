// PNG files of RGBA pictures, for screenshots and the tests that read them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel

  // The pixel at screen coordinates (origin bottom-left, y up); black outside the picture.
  Color At(int x, int y) const;
};

bool WritePng(const std::string& file, const RgbaImage& image, std::string* error);
// Nullopt, with the reason in `error`, when the file is missing or not a picture.
std::optional<RgbaImage> ReadPng(const std::string& file, std::string* error);

}  // namespace platform
