// FlashMeter: watches drawn frames for flashing that could trigger photosensitive seizures.
// Each sampled pixel tracks its relative luminance (and its saturated-red level) from its last
// turning point; a change of at least 10 % of full luminance, with the darker side below 0.8,
// is a transition (for red: a change of 20 in (R - G - B) x 320 on saturated red). A frame in
// which more than a quarter of the screen makes a transition opposite to its previous one
// counts once; two such frames make a flash, and more than three flashes (six transitions) in
// any one second break the rule.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/render/image.h"

namespace korv {

struct FlashFigures {
  int transitions = 0;  ///< most transitions over a quarter of the screen in one second
  double atMs = 0;      ///< start of that second
  double largest = 0;   ///< largest share of the screen transitioning in one frame, 0..1
  double largestAtMs = 0;
};

struct FlashReport {
  FlashFigures general, red;
  long long frames = 0;
  /// More than three flashes (six transitions) of either kind in one second.
  bool breaksRule() const { return general.transitions > 6 || red.transitions > 6; }
};

class FlashMeter {
 public:
  /// Share of the screen that must transition together to count.
  static constexpr double kAreaShare = 0.25;
  /// Every `step`th pixel in each direction is sampled.
  explicit FlashMeter(int step = 2) : step_(step) {}

  /// Measures one drawn frame at the time `timeMs`. The first frame only sets the anchors.
  void add(const Image& frame, double timeMs);
  const FlashReport& report() const { return report_; }

  /// Relative luminance (0..1) of an sRGB colour, 0xRRGGBB.
  static double luminance(uint32_t rgb);
  /// Saturated-red level: (R - G - B) x 320 (not below 0) where R is at least 80 % of
  /// R + G + B, else 0; sRGB components 0..1.
  static double redLevel(uint32_t rgb);

 private:
  struct Track {
    float anchor = 0;
    int8_t dir = 0;
  };
  struct Kind {
    std::vector<Track> tracks;
    std::deque<double> times;  // transition frames within the last second
  };
  // Counts this frame's transitions of one kind; true when they cover the area share.
  static bool step(Track& t, double value, double threshold, bool darkerLimit);
  void note(Kind& kind, FlashFigures& figures, int count, size_t samples, double timeMs);

  int step_;
  int width_ = 0, height_ = 0;
  Kind general_, red_;
  FlashReport report_;
};

}  // namespace korv
