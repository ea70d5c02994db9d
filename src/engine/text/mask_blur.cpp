// Three-pass box blur of alpha masks (separable; sliding sums, so cost is independent of radius).
#include "engine/text/mask_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace korv {

std::array<int, 3> boxRadiiForSigma(float sigma) {
  std::array<int, 3> r{0, 0, 0};
  if (sigma < 0.3f) return r;
  // Widths wl and wl + 2 (odd) whose three-pass variance matches sigma^2.
  constexpr int n = 3;
  double ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
  int m = int(std::lround(mIdeal));
  // Capped so a window sum of 8-bit values fits the 16-bit column sums.
  for (int i = 0; i < n; ++i) r[i] = std::min(127, ((i < m ? wl : wu) - 1) / 2);
  return r;
}

namespace {

// One box pass down every column: per-column running sums over a window of 2r+1 rows, so the
// inner loop runs along a row and vectorises. Rows outside the mask read as zeros.
void blurColumns(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
  thread_local std::vector<uint16_t> sums;
  thread_local std::vector<uint8_t> zeros;
  sums.assign(size_t(w), 0);
  if (zeros.size() < size_t(w)) zeros.assign(size_t(w), 0);
  // v / d as a 16-bit multiply-high; with d < 257 a full window still gives 255.
  const uint32_t d = uint32_t(2 * r + 1);
  const uint16_t inv = uint16_t(((1u << 16) + d - 1) / d);
  uint16_t* sum = sums.data();
  for (int y = 0; y < r && y < h; ++y) {
    const uint8_t* row = src + size_t(y) * w;
    for (int x = 0; x < w; ++x) sum[x] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* add = y + r < h ? src + size_t(y + r) * w : zeros.data();
    const uint8_t* sub = y - r - 1 >= 0 ? src + size_t(y - r - 1) * w : zeros.data();
    uint8_t* out = dst + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      uint16_t v = uint16_t(sum[x] + add[x] - sub[x]);
      sum[x] = v;
      out[x] = uint8_t((uint32_t(v) * inv) >> 16);
    }
  }
}

// Three column passes, ping-ponging between `a` and `b`; returns where the result is.
uint8_t* blurColumns3(uint8_t* a, uint8_t* b, int w, int h, const std::array<int, 3>& radii) {
  for (int r : radii) {
    if (r <= 0) continue;
    blurColumns(a, b, w, h, r);
    std::swap(a, b);
  }
  return a;
}

// dst (h x w) = transpose of src (w x h), in cache-sized tiles.
void transpose(const uint8_t* src, uint8_t* dst, int w, int h) {
  constexpr int kTile = 32;
  for (int y0 = 0; y0 < h; y0 += kTile)
    for (int x0 = 0; x0 < w; x0 += kTile)
      for (int y = y0; y < std::min(h, y0 + kTile); ++y)
        for (int x = x0; x < std::min(w, x0 + kTile); ++x)
          dst[size_t(x) * h + y] = src[size_t(y) * w + x];
}

}  // namespace

void blurMask(uint8_t* mask, uint8_t* scratch, int w, int h, const std::array<int, 3>& radii) {
  if (w <= 0 || h <= 0 || radii[0] + radii[1] + radii[2] == 0) return;
  // Vertical passes, then the horizontal ones as vertical passes over the transpose.
  uint8_t* v = blurColumns3(mask, scratch, w, h, radii);
  uint8_t* other = v == mask ? scratch : mask;
  transpose(v, other, w, h);
  uint8_t* t = blurColumns3(other, v, h, w, radii);
  transpose(t, t == mask ? scratch : mask, h, w);
  if (t == mask) std::memcpy(mask, scratch, size_t(w) * h);
}

}  // namespace korv
