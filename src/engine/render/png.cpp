// PNG reading and writing through libpng's simplified API.
#include "engine/render/png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/utf8_path.h"

namespace korv {

// Un-premultiplies before writing: each colour channel v becomes round(v * 255 / a), capped at
// 255, and fully transparent pixels get zero colour. For example, a = 128 and v = 64 give (16320 +
// 64) / 128 = 128.
bool writePng(const Image& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  std::vector<uint8_t> rgba(size_t(image.width) * image.height * 4);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    uint32_t p = image.pixels[i], a = p >> 24;
    uint8_t* o = &rgba[i * 4];
    o[3] = uint8_t(a);
    for (int c = 0; c < 3; ++c) {
      // c = 0 reads bits 16..23 and c = 2 reads bits 0..7, so bytes come out in R, G, B order,
      // then alpha.
      uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
      o[c] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
    }
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = uint32_t(image.width);
  png.height = uint32_t(image.height);
  png.format = PNG_FORMAT_RGBA;
  std::FILE* f = openFile(path, "wb");
  if (!f) return false;
  int ok = png_image_write_to_stdio(&png, f, 0, rgba.data(), 0, nullptr);
  png_image_free(&png);
  // The file is closed even after a failed write, and a failing close also counts as an error.
  ok = std::fclose(f) == 0 && ok != 0;
  if (!ok) {
    std::error_code ignored;  // no half-written file stays behind
    std::filesystem::remove(pathFromUtf8(path), ignored);
  }
  return ok;
}

std::optional<Image> readPng(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  // fclose runs on every return path, including the early nullopt ones.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(openFile(path, "rb"), std::fclose);
  if (!f || !png_image_begin_read_from_stdio(&png, f.get())) return std::nullopt;
  // The format is set after the header is read, so libpng converts any input to 8-bit RGBA and
  // PNG_IMAGE_SIZE gives width * height * 4 bytes.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image(int(png.width), int(png.height));
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t* s = &rgba[i * 4];
    uint32_t a = s[3];
    // Premultiplies with rounding. For example, s = 200 and a = 128 give (25600 + 127) / 255 =
    // 100.
    uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
    image.pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return image;
}

}  // namespace korv
