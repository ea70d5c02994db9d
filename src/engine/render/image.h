// A CPU image: premultiplied 0xAARRGGBB pixels, row-major, no padding.
#pragma once
#include <cstdint>
#include <vector>

namespace korv {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  ///< width*height premultiplied ARGB

  Image() = default;
  Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t* row(int y) { return pixels.data() + size_t(y) * width; }
  const uint32_t* row(int y) const { return pixels.data() + size_t(y) * width; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

}  // namespace korv
