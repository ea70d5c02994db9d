// Compares a frame drawn by the GPU path with the software renderer's: the mean absolute
// difference per channel, and the pixels that differ noticeably away from any edge.
#pragma once
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "engine/render/image.h"

namespace korv::test {

struct FrameDiff {
  std::array<double, 3> mean{};  ///< mean |a - b| per channel (R, G, B), in 1/255 steps
  int offEdge = 0;                ///< pixels differing by more than kNoticeable off the edges
  int worstX = -1, worstY = -1;   ///< one of them, for the message
  bool sameSize = false;
};

/// The largest mean difference per channel (1/255 steps) two paths' frames may have.
inline constexpr double kMeanTolerance = 2.0;

/// A difference above this (1/255 steps, any channel) is one a player could notice.
inline constexpr int kNoticeable = 12;

inline int channel(uint32_t p, int c) {
  return int((p >> (16 - 8 * c)) & 0xFF);
}

/// A step between neighbouring pixels this large (any channel) makes an edge, faint lines too.
inline constexpr int kEdgeStep = 10;

/// An edge pixel: within two pixels of a contrast step in either frame.
inline bool nearEdge(const Image& a, const Image& b, int x, int y) {
  for (const Image* img : {&a, &b}) {
    uint32_t centre = img->at(x, y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int nx = std::clamp(x + dx, 0, img->width - 1), ny = std::clamp(y + dy, 0, img->height - 1);
        uint32_t p = img->at(nx, ny);
        for (int c = 0; c < 3; ++c)
          if (std::abs(channel(p, c) - channel(centre, c)) > kEdgeStep) return true;
      }
  }
  return false;
}

inline FrameDiff compareFrames(const Image& a, const Image& b) {
  FrameDiff d;
  d.sameSize = a.width == b.width && a.height == b.height && a.width > 0;
  if (!d.sameSize) return d;
  std::array<long long, 3> sum{};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        int diff = std::abs(channel(a.at(x, y), c) - channel(b.at(x, y), c));
        sum[size_t(c)] += diff;
        worst = std::max(worst, diff);
      }
      if (worst > kNoticeable && !nearEdge(a, b, x, y)) {
        ++d.offEdge;
        d.worstX = x, d.worstY = y;
      }
    }
  double n = double(a.width) * a.height;
  for (int c = 0; c < 3; ++c) d.mean[size_t(c)] = double(sum[size_t(c)]) / n;
  return d;
}

inline std::string describe(const FrameDiff& d) {
  return "mean diff R " + std::to_string(d.mean[0]) + " G " + std::to_string(d.mean[1]) + " B " +
         std::to_string(d.mean[2]) + " (of 255); " + std::to_string(d.offEdge) +
         " pixels off the edges differ, e.g. at (" + std::to_string(d.worstX) + ", " +
         std::to_string(d.worstY) + ")";
}

}  // namespace korv::test
