// The flash measurement on made-up frame sequences: what counts as a flash, over what area,
// how often.
#include "app/flash_meter.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/run_program.h"

namespace korv {
namespace {

// Small frames keep the test fast. Timestamps step at 60 frames a second.
constexpr int kW = 64, kH = 36;
constexpr double kFrameMs = 1000.0 / 60;

// A frame whose top `share` of rows is `top` and the rest `rest`.
Image frame(uint32_t top, uint32_t rest = 0x000000, double share = 1) {
  // The alpha byte is forced opaque, so callers pass colours as 0xRRGGBB.
  Image img(kW, kH, 0xFF000000 | rest);
  // Only `int(kH * share)` rows are painted. Share 0.2 gives 7 of 36 rows (about 19 %), and 0.34
  // gives 12 rows (a third).
  for (int y = 0; y < int(kH * share); ++y)
    for (int x = 0; x < kW; ++x) img.row(y)[x] = 0xFF000000 | top;
  return img;
}

// Frame i is added at time i × kFrameMs, starting from 0, and the report covers every frame added.
FlashReport play(int frames, const std::function<Image(int)>& at) {
  FlashMeter meter;
  for (int i = 0; i < frames; ++i) meter.add(at(i), i * kFrameMs);
  return meter.report();
}

TEST(FlashMeter, CountsFlashesOverAQuarterOfTheScreenPerSecond) {
  struct Case {
    const char* name;
    std::function<Image(int)> at;
    int general, red;
  };
  // Colour `a` shows while `i / every` is even and `b` while it is odd. With `every` 12, a period
  // lasts 24 frames, so 120 frames hold 5 periods, the 5 expected.
  auto toggle = [](uint32_t a, uint32_t b, int every, double share = 1) {
    return [=](int i) { return frame((i / every) % 2 ? b : a, 0x000000, share); };
  };
  const Case cases[] = {
      {"white every frame", toggle(0x000000, 0xFFFFFF, 1), 60, 0},
      {"white every 12 frames", toggle(0x000000, 0xFFFFFF, 12), 5, 0},
      {"white every frame on a fifth of the screen", toggle(0x000000, 0xFFFFFF, 1, 0.2), 0, 0},
      {"white every frame on a third of the screen", toggle(0x000000, 0xFFFFFF, 1, 0.34), 60, 0},
      {"dark red every 3 frames", toggle(0x000000, 0x800000, 3), 0, 20},
      {"pale grey and white", toggle(0xECECEC, 0xFFFFFF, 1), 0, 0},
      {"a fade to white over a second",
       [](int i) {
         // Brightness climbs 255/60 per frame and reaches full white at frame 60, which counts as
         // one transition.
         const uint32_t v = uint32_t(std::min(255, i * 255 / 60));
         return frame(v * 0x010101);
       },
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlashReport r = play(120, c.at);
    // Each count may be off by one from the number in its case.
    EXPECT_NEAR(r.general.transitions, c.general, 1);
    EXPECT_NEAR(r.red.transitions, c.red, 1);
    // The rule is expected to break exactly when either count is above 6.
    EXPECT_EQ(r.breaksRule(), c.general > 6 || c.red > 6);
    EXPECT_EQ(r.frames, 120);
  }
}

TEST(FlashMeter, LuminanceAndRedLevelOfKnownColours) {
  EXPECT_DOUBLE_EQ(FlashMeter::luminance(0x000000), 0);
  EXPECT_NEAR(FlashMeter::luminance(0xFFFFFF), 1, 1e-9);
  // Pure red's luminance is its red weight alone.
  EXPECT_NEAR(FlashMeter::luminance(0xFF0000), 0.2126, 1e-9);
  EXPECT_NEAR(FlashMeter::redLevel(0xFF0000), 320, 1e-9);
  EXPECT_EQ(FlashMeter::redLevel(0xFF4040), 0) << "not saturated: red is under 80 % of the sum";
  EXPECT_EQ(FlashMeter::redLevel(0x000000), 0);
}

TEST(FlashMeter, TheRunnerMeasuresEveryFrameBetweenStartAndStop) {
  const auto r =
      test::runProgram("frames 40\nflash start\nkey press Enter\nframes 60\nflash stop\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u) << r.out;
  const nlohmann::json& j = r.dumps[0];
  EXPECT_EQ(j["frames"], 62) << "the frame at the start, then each one run";
  EXPECT_EQ(j["breaksRule"], false);
  EXPECT_EQ(j["general"]["transitions"], 0);
  EXPECT_GT(j["general"]["largestShare"].get<double>(), 0) << "the title gives way to the arena";

  // Stopping without a start, and starting twice, each end the program with code 2.
  EXPECT_EQ(test::runProgram("flash stop\n").code, 2);
  EXPECT_EQ(test::runProgram("flash start\nflash start\n").code, 2);
}

}  // namespace
}  // namespace korv
