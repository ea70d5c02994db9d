// A CPU image: premultiplied 0xAARRGGBB pixels, row-major, no padding.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

namespace korv {

/// A value no image content had before (for Image::stamp).
inline uint64_t newImageStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  ///< width*height premultiplied ARGB
  /// Names the pixel content for caches such as GPU textures: copies share it, and code
  /// that changes the pixels of an image that may have been drawn calls touch().
  uint64_t stamp = newImageStamp();
  void touch() { stamp = newImageStamp(); }

  Image() = default;
  Image(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t* row(int y) { return pixels.data() + size_t(y) * width; }
  const uint32_t* row(int y) const { return pixels.data() + size_t(y) * width; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

}  // namespace korv
