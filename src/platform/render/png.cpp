// The stb functions come compiled in libstb (the pkg-config package "stb"), so only the headers here.
#include "platform/render/png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace platform {

Color RgbaImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color::Black();
  // Row 0 of the buffer is the top of the picture, so y is flipped: in a picture 3 wide and 4
  // high, (1, 0) lies in row 3 and starts at byte (3 * 3 + 1) * 4 = 40.
  const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {pixels[i] / 255.f, pixels[i + 1] / 255.f, pixels[i + 2] / 255.f, pixels[i + 3] / 255.f};
}

bool WritePng(const std::string& file, const RgbaImage& image, std::string* error) {
  // stb reads width * height * 4 bytes through the bare pointer, so a buffer of another size must
  // be turned away before the call.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    if (error) *error = "no picture to write to " + file;
    return false;
  }
  if (!stbi_write_png(file.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
    if (error) *error = "cannot write " + file;
    return false;
  }
  return true;
}

std::optional<RgbaImage> ReadPng(const std::string& file, std::string* error) {
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes stb expand grey or RGB files to RGBA, so the copy below counts 4
  // bytes a pixel whatever `channels` reports.
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
  if (!data) {
    if (error) *error = file + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot read the picture");
    return std::nullopt;
  }
  RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return img;
}

}  // namespace platform
