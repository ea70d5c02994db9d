// Flash measurement of drawn frames.
#include "app/flash_meter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korv {
namespace {

// sRGB byte -> linear light.
const std::array<double, 256>& linearTable() {
  // Built once, on first use; local static initialization is thread-safe in C++.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

// Frames are premultiplied and opaque: the colour is the low 24 bits.
double channel(uint32_t rgb, int shift) {
  return ((rgb >> shift) & 0xFF) / 255.0;
}

}  // namespace

double FlashMeter::luminance(uint32_t rgb) {
  const auto& lin = linearTable();
  // Rec. 709 weights applied to linear light, giving 0 for black and 1 for white.
  return 0.2126 * lin[(rgb >> 16) & 0xFF] + 0.7152 * lin[(rgb >> 8) & 0xFF] +
         0.0722 * lin[rgb & 0xFF];
}

double FlashMeter::redLevel(uint32_t rgb) {
  const double r = channel(rgb, 16), g = channel(rgb, 8), b = channel(rgb, 0);
  const double sum = r + g + b;
  // Only pixels whose red is at least 80% of r + g + b count. Pure red (255, 0, 0) gives (1 − 0 −
  // 0) × 320 = 320, and (204, 25, 25) gives (0.8 − 0.196) × 320 ≈ 193.
  if (sum <= 0 || r / sum < 0.8) return 0;
  return std::max(0.0, (r - g - b) * 320);
}

// Returns true only when a change of at least `threshold` from the anchor goes the opposite way to
// the track's last direction.
bool FlashMeter::step(Track& t, double value, double threshold, bool darkerLimit) {
  const double change = value - t.anchor;
  // Moving further the same way keeps the turning point at the extreme.
  if ((t.dir > 0 && change > 0) || (t.dir < 0 && change < 0)) {
    // For example, with dir > 0, anchor 0.5, value 0.55 and threshold 0.1, the anchor moves to
    // 0.55 and nothing is counted.
    if (std::fabs(change) < threshold) {
      t.anchor = static_cast<float>(value);
      return false;
    }
  }
  if (std::fabs(change) < threshold) return false;
  // With darkerLimit, a swing whose darker end is still at least 0.8 luminance is ignored, and the
  // anchor stays where it was.
  if (darkerLimit && std::min<double>(value, t.anchor) >= 0.8) return false;
  const int8_t dir = change > 0 ? 1 : -1;
  t.anchor = static_cast<float>(value);
  const bool turned = dir != t.dir;
  t.dir = dir;
  return turned;
}

void FlashMeter::note(Kind& kind, FlashFigures& figures, int count, size_t samples, double timeMs) {
  // The share is the fraction of sampled points that turned in this frame.
  const double share = samples ? double(count) / double(samples) : 0;
  if (share > figures.largest) figures.largest = share, figures.largestAtMs = timeMs;
  while (!kind.times.empty() && kind.times.front() <= timeMs - 1000) kind.times.pop_front();
  if (share <= kAreaShare) return;
  kind.times.push_back(timeMs);
  // `transitions` holds the most over-threshold frames seen within any one second, and `atMs` the
  // first of them.
  if (int(kind.times.size()) > figures.transitions) {
    figures.transitions = int(kind.times.size());
    figures.atMs = kind.times.front();
  }
}

void FlashMeter::add(const Image& frame, double timeMs) {
  // A change of size, which includes the first frame, resets every track and only seeds the
  // anchors, so no transitions are counted for that frame.
  const bool first = frame.width != width_ || frame.height != height_;
  width_ = frame.width, height_ = frame.height;
  const size_t samples =
      size_t((frame.width + step_ - 1) / step_) * size_t((frame.height + step_ - 1) / step_);
  if (first) {
    general_.tracks.assign(samples, {});
    red_.tracks.assign(samples, {});
  }
  int general = 0, red = 0;
  size_t i = 0;
  for (int y = 0; y < frame.height; y += step_) {
    const uint32_t* row = frame.row(y);
    for (int x = 0; x < frame.width; x += step_, ++i) {
      const uint32_t rgb = row[x] & 0xFFFFFF;
      if (first) {
        general_.tracks[i].anchor = static_cast<float>(luminance(rgb));
        red_.tracks[i].anchor = static_cast<float>(redLevel(rgb));
        continue;
      }
      general += step(general_.tracks[i], luminance(rgb), 0.1, true);
      red += step(red_.tracks[i], redLevel(rgb), 20, false);
    }
  }
  ++report_.frames;
  // `frames` counts every frame added, including the seeding ones.
  if (first) return;
  note(general_, report_.general, general, samples, timeMs);
  note(red_, report_.red, red, samples, timeMs);
}

}  // namespace korv
