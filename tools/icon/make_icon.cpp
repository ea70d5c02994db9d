// korv_icon: draws the player ship with the game's own art and renderer at the six sizes of
// the Windows icon and writes them as one .ico (32-bit DIBs, PNG for 256 px).
// Usage: korv_icon OUT.ico [PNG_DIR]  (PNG_DIR also gets the desktop's icon theme sizes, the
// .ico's and more, as icon_<size>.png)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/display/graphics.h"
#include "engine/render/png.h"
#include "engine/render/render_queue.h"
#include "game/render/ship.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 256};
constexpr int kPngSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
constexpr korv::Rgb kBackground = 0x03050A;
// Half the ship's drawn extent (outer glow hex and gun dart), px in game units.
constexpr float kShipExtent = 30.0f;

korv::Image drawShip(int size) {
  korv::Graphics g;
  korv::ShipLook look;
  look.aimAngle = -static_cast<float>(M_PI) / 4;  // aiming up and to the right
  korv::drawPlayerShip(g, look);
  const float k = size / (2 * kShipExtent);
  korv::RenderQueue queue;
  queue.setThreadCount(1);
  queue.begin(size, size, kBackground);
  g.render(queue, korv::Affine::translate(size / 2.0f, size / 2.0f) * korv::Affine::scale(k, k),
           1.0f);
  korv::Image image;
  queue.flush(image);
  return image;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// BITMAPINFOHEADER, bottom-up BGRA rows (straight alpha), then an all-zero AND mask.
std::vector<uint8_t> dib(const korv::Image& image) {
  const int s = image.width;
  const uint32_t maskRow = ((s + 31) / 32) * 4;
  std::vector<uint8_t> out;
  put32(out, 40);
  put32(out, s);
  put32(out, 2 * s);  // colour rows plus mask rows
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, s * s * 4 + maskRow * s);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = s - 1; y >= 0; --y) {
    for (int x = 0; x < s; ++x) {
      const uint32_t p = image.at(x, y);
      const uint32_t a = p >> 24;
      auto straight = [a](uint32_t c) { return a ? std::min<uint32_t>(255, c * 255 / a) : 0; };
      out.push_back(straight(p & 0xFF));
      out.push_back(straight((p >> 8) & 0xFF));
      out.push_back(straight((p >> 16) & 0xFF));
      out.push_back(a);
    }
  }
  out.insert(out.end(), maskRow * s, 0);
  return out;
}

std::vector<uint8_t> pngBytes(const korv::Image& image, const std::filesystem::path& tmp) {
  if (!korv::writePng(image, tmp.string())) return {};
  std::ifstream in(tmp, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(tmp);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: korv_icon OUT.ico [PNG_DIR]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::vector<std::vector<uint8_t>> images;
  if (argc == 3) {
    for (int size : kPngSizes) {
      const auto png = std::filesystem::path(argv[2]) / ("icon_" + std::to_string(size) + ".png");
      if (!korv::writePng(drawShip(size), png.string())) {
        std::fprintf(stderr, "korv_icon: cannot write %s\n", png.string().c_str());
        return 1;
      }
    }
  }
  for (int size : kSizes) {
    const korv::Image image = drawShip(size);
    images.push_back(size >= 256 ? pngBytes(image, out.string() + ".tmp.png") : dib(image));
    if (images.back().empty()) {
      std::fprintf(stderr, "korv_icon: cannot encode the %d px image\n", size);
      return 1;
    }
  }
  // ICONDIR, then one ICONDIRENTRY per image, then the images.
  std::vector<uint8_t> ico;
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<uint32_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int s = kSizes[i];
    ico.push_back(s >= 256 ? 0 : s);  // 0 means 256
    ico.push_back(s >= 256 ? 0 : s);
    ico.push_back(0);
    ico.push_back(0);
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, static_cast<uint32_t>(images[i].size()));
    put32(ico, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  if (!file) {
    std::fprintf(stderr, "korv_icon: cannot write %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}
