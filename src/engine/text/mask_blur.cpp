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
  for (int i = 0; i < n; ++i) r[i] = ((i < m ? wl : wu) - 1) / 2;
  return r;
}

namespace {

void blurRow(const uint8_t* src, uint8_t* dst, int w, int r) {
  uint32_t inv = (1u << 16) / uint32_t(2 * r + 1);
  uint32_t sum = 0;
  for (int x = 0; x <= r && x < w; ++x) sum += src[x];
  for (int x = 0; x < w; ++x) {
    dst[x] = uint8_t((sum * inv + 32768) >> 16);
    if (x + r + 1 < w) sum += src[x + r + 1];
    if (x - r >= 0) sum -= src[x - r];
  }
}

void blurColumns(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
  thread_local std::vector<uint32_t> sums;
  sums.assign(size_t(w), 0);
  uint32_t inv = (1u << 16) / uint32_t(2 * r + 1);
  for (int y = 0; y <= r && y < h; ++y) {
    const uint8_t* row = src + size_t(y) * w;
    for (int x = 0; x < w; ++x) sums[x] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* out = dst + size_t(y) * w;
    for (int x = 0; x < w; ++x) out[x] = uint8_t((sums[x] * inv + 32768) >> 16);
    if (y + r + 1 < h) {
      const uint8_t* add = src + size_t(y + r + 1) * w;
      for (int x = 0; x < w; ++x) sums[x] += add[x];
    }
    if (y - r >= 0) {
      const uint8_t* sub = src + size_t(y - r) * w;
      for (int x = 0; x < w; ++x) sums[x] -= sub[x];
    }
  }
}

}  // namespace

void blurMask(uint8_t* mask, uint8_t* scratch, int w, int h, const std::array<int, 3>& radii) {
  if (w <= 0 || h <= 0) return;
  thread_local std::vector<uint8_t> rowTmp;
  rowTmp.resize(size_t(w));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = mask + size_t(y) * w;
    for (int r : radii) {
      if (r <= 0) continue;
      blurRow(row, rowTmp.data(), w, r);
      std::memcpy(row, rowTmp.data(), size_t(w));
    }
  }
  uint8_t* a = mask;
  uint8_t* b = scratch;
  for (int r : radii) {
    if (r <= 0) continue;
    blurColumns(a, b, w, h, r);
    std::swap(a, b);
  }
  if (a != mask) std::memcpy(mask, a, size_t(w) * h);
}

}  // namespace korv
