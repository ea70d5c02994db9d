// Analytic discs and rings: coverage against a supersampled truth and the polygon path, the
// hole, clipping, bands and threads, and when ShapeRecorder chooses them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/render/render_queue.h"
#include "engine/render/shapes.h"

namespace korv {
namespace {

uint32_t red(uint32_t p) {
  return (p >> 16) & 0xFF;
}

// Fraction of pixel (x, y) inside the ring inner < d < outer, on a 16 x 16 grid.
double trueCoverage(int x, int y, Vec2 c, float outer, float inner) {
  int in = 0;
  for (int sy = 0; sy < 16; ++sy) {
    for (int sx = 0; sx < 16; ++sx) {
      double dx = x + (sx + 0.5) / 16 - c.x, dy = y + (sy + 0.5) / 16 - c.y;
      double d = std::sqrt(dx * dx + dy * dy);
      in += d < outer && d >= inner;
    }
  }
  return in / 256.0;
}

Image render(int w, int h, const std::function<void(RenderQueue&)>& draw, int threads = 1,
             int band = 0) {
  RenderQueue q;
  q.setThreadCount(threads);
  q.setBandHeight(band);
  q.begin(w, h, 0x000000);
  draw(q);
  Image out;
  q.flush(out);
  return out;
}

// The same circle through ShapeRecorder's contour path (a world that is not a similarity
// keeps contours; scale 1 x 1.000001 is the identity to within the tessellation).
Image polygonCircle(int w, int h, Vec2 c, float r, float strokeWidth) {
  ShapeRecorder rec;
  rec.fillStyle(0xFFFFFF, 1);
  rec.lineStyle(strokeWidth, 0xFFFFFF, 1);
  if (strokeWidth > 0) {
    rec.strokeCircle(c.x, c.y, r);
  } else {
    rec.fillCircle(c.x, c.y, r);
  }
  RenderQueue q;
  q.setThreadCount(1);
  q.begin(w, h, 0x000000);
  rec.submit(q, Affine::scale(1, 1.00001f), 1);
  Image out;
  q.flush(out);
  return out;
}

TEST(Circle, CoverageMatchesTheTrueAreaAndThePolygonPath) {
  struct Case {
    Vec2 c;
    float r, strokeWidth;  // strokeWidth 0: a disc
  };
  const Case cases[] = {
      {{20.3f, 19.8f}, 17.3f, 0},                              // a halo
      {{20.5f, 20.5f}, 2.0f, 0},                               // a shot's core
      {{19.7f, 20.2f}, 5.0f, 0},  {{20.1f, 20.6f}, 12.0f, 2},  // a burst ring
      {{20.4f, 19.9f}, 3.6f, 2},                               // a small ring with a tiny hole
      {{20.2f, 20.7f}, 0.6f, 0},                               // below a pixel: polygon fallback
  };
  for (const Case& k : cases) {
    float outer = k.r + k.strokeWidth / 2, inner = k.strokeWidth > 0 ? k.r - k.strokeWidth / 2 : 0;
    Image im = render(41, 41, [&](RenderQueue& q) {
      if (k.strokeWidth > 0) {
        q.fillRing(k.c, outer, inner, 0xFFFFFF, 1);
      } else {
        q.fillCircle(k.c, k.r, 0xFFFFFF, 1);
      }
    });
    Image poly = polygonCircle(41, 41, k.c, k.r, k.strokeWidth);
    double sum = 0, worst = 0, worstPoly = 0;
    for (int y = 0; y < 41; ++y) {
      for (int x = 0; x < 41; ++x) {
        double got = red(im.at(x, y)) / 255.0;
        sum += got;
        worst = std::max(worst, std::fabs(got - trueCoverage(x, y, k.c, outer, inner)));
        worstPoly = std::max(worstPoly, std::fabs(got - red(poly.at(x, y)) / 255.0));
      }
    }
    double area = kPi * (outer * outer - inner * inner);
    EXPECT_NEAR(sum, area, 0.02 * area + 0.3) << k.r << " / " << k.strokeWidth;
    EXPECT_LT(worst, 0.07) << k.r << " / " << k.strokeWidth;
    EXPECT_LT(worstPoly, 0.26) << k.r << " / " << k.strokeWidth;
  }
}

TEST(Circle, RingHasAnEmptyHoleAndAFullBand) {
  Image im = render(64, 64, [](RenderQueue& q) { q.fillRing({32, 32}, 24, 16, 0xFFFFFF, 0.5f); });
  uint32_t half = red(premultiply(0xFFFFFF, 0.5f));
  EXPECT_EQ(im.at(32, 32), 0xFF000000u);
  EXPECT_EQ(im.at(32 + 10, 32), 0xFF000000u);
  EXPECT_EQ(red(im.at(32 + 19, 32)), half);
  EXPECT_EQ(red(im.at(32, 32 - 20)), half);
  EXPECT_EQ(im.at(32 + 25, 32), 0xFF000000u);
  // A hole at or below zero is a disc.
  Image disc = render(64, 64, [](RenderQueue& q) { q.fillRing({32, 32}, 24, -3, 0xFFFFFF, 1); });
  EXPECT_EQ(red(disc.at(32, 32)), 255u);
}

// Translucent discs and rings crossing band borders, the frame's edges and a clip.
void circleScene(RenderQueue& q) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-30, 230), r(0.5f, 40), a(0.1f, 1.0f);
  for (int i = 0; i < 80; ++i) {
    Vec2 c{u(rng), u(rng) * 0.7f};
    float outer = r(rng);
    if (i == 40) q.setClip(30, 20, 100, 77);
    if (i % 3 == 0) {
      q.fillRing(c, outer, outer * 0.7f, rng() & 0xFFFFFF, a(rng));
    } else {
      q.fillCircle(c, outer, rng() & 0xFFFFFF, a(rng));
    }
  }
}

TEST(Circle, BandsThreadsAndClipsGiveIdenticalPixels) {
  Image ref = render(200, 150, circleScene, 1, 1000);
  for (auto [threads, band] : {std::pair{1, 1}, {2, 7}, {3, 13}, {2, 32}}) {
    ASSERT_EQ(render(200, 150, circleScene, threads, band).pixels, ref.pixels)
        << threads << " threads, bands of " << band;
  }
  // A clip cuts a disc without changing the pixels it keeps.
  auto disc = [](RenderQueue& q) { q.fillCircle({50.3f, 40.6f}, 30, 0xFFFFFF, 0.7f); };
  Image full = render(100, 80, disc);
  Image cut = render(100, 80, [&](RenderQueue& q) {
    q.setClip(40, 30, 25, 60);
    disc(q);
  });
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) {
      bool in = x >= 40 && x < 65 && y >= 30;
      ASSERT_EQ(cut.at(x, y), in ? full.at(x, y) : 0xFF000000u) << x << "," << y;
    }
  }
}

TEST(Circle, RecorderUsesCirclesOnlyUnderASimilarity) {
  ShapeRecorder rec;
  rec.save();
  rec.translate(10, 5);
  rec.rotate(0.3f);
  rec.scale(2, 2);
  rec.fillCircle(1, 0, 3);
  rec.restore();
  rec.lineStyle(4, 0xFFFFFF, 1);
  rec.strokeCircle(0, 0, 10);
  rec.tessellate(1, true);
  ASSERT_EQ(rec.items().size(), 2u);
  const auto& disc = rec.items()[0];
  const auto& ring = rec.items()[1];
  EXPECT_TRUE(disc.circle);
  EXPECT_NEAR(disc.centre.x, 10 + 2 * std::cos(0.3f), 1e-4);
  EXPECT_NEAR(disc.centre.y, 5 + 2 * std::sin(0.3f), 1e-4);
  EXPECT_FLOAT_EQ(disc.outer, 6);
  EXPECT_LT(disc.inner, 0);
  EXPECT_TRUE(ring.circle);
  EXPECT_FLOAT_EQ(ring.outer, 12);
  EXPECT_FLOAT_EQ(ring.inner, 8);

  rec.clear();
  rec.scale(2, 1);  // an ellipse stays a contour
  rec.fillCircle(0, 0, 3);
  rec.tessellate(1, true);
  ASSERT_EQ(rec.items().size(), 1u);
  EXPECT_FALSE(rec.items()[0].circle);

  // Through a non-uniform world the recorder draws an ellipse.
  rec.clear();
  rec.fillStyle(0xFFFFFF, 1);
  rec.fillCircle(0, 0, 5);
  RenderQueue q;
  q.begin(40, 40, 0x000000);
  rec.submit(q, Affine::translate(20, 20) * Affine::scale(3, 1), 1);
  Image im;
  q.flush(im);
  EXPECT_EQ(red(im.at(20 + 12, 20)), 255u);
  EXPECT_EQ(red(im.at(20, 20 + 7)), 0u);
}

}  // namespace
}  // namespace korv
