// ShapeRecorder: tessellation (curve resolution, arc direction, strokes), caching and the
// pixels its shapes produce; also writes a gallery PNG for eyeballing quality.
#include "engine/render/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/render/png.h"
#include "engine/render/render_queue.h"

namespace korv {
namespace {

// Takes bits 16 to 23 of a packed pixel. With white drawn on black this equals 255 times the
// pixel's coverage. For example, 0x00C81234 gives 0xC8, which is 200.
uint32_t red(uint32_t p) {
  return (p >> 16) & 0xFF;
}

// Draws what `record` records in white on black; red channel = 255 * coverage.
Image draw(const std::function<void(ShapeRecorder&)>& record, int w = 40, int h = 40,
           Affine world = {}) {
  // The styles are set before `record` runs, so every shape defaults to opaque white with a 2-wide
  // stroke. A case can still override either style inside `record`.
  ShapeRecorder rec;
  rec.fillStyle(0xFFFFFF, 1);
  rec.lineStyle(2, 0xFFFFFF, 1);
  record(rec);
  RenderQueue q;
  q.setThreadCount(1);
  q.begin(w, h, 0x000000);
  // The order is begin (clear to black at w by h), then submit with the caller's world transform,
  // then flush into `out`.
  rec.submit(q, world, 1);
  Image out;
  q.flush(out);
  return out;
}

// Radii are visited in increasing order. The segment count for a full turn must never drop, must
// be at least 8, and must keep the sagitta within kArcTolerance. The sagitta, r*(1-cos(pi/n)), is
// the widest gap between the circle and one chord.
TEST(Tessellate, ArcSegmentsGrowWithRadiusAndStayWithinTolerance) {
  int prev = 0;
  for (float r : {1.0f, 5.0f, 20.0f, 80.0f, 300.0f}) {
    int n = arcSegments(r, 2 * kPi);
    EXPECT_GE(n, prev) << r;
    EXPECT_GE(n, 8);
    // For example, r=20 with n=32 gives 20*(1-cos(0.098)), about 0.096.
    float sagitta = r * (1 - std::cos(kPi / n));
    EXPECT_LE(sagitta, kArcTolerance + 1e-4f) << r;
    prev = n;
  }
  // Growing the radius from 20 to 300 must more than triple the count. A quarter arc must need
  // fewer segments than a full turn of the same radius.
  EXPECT_GT(arcSegments(300, 2 * kPi), 3 * arcSegments(20, 2 * kPi));
  EXPECT_LT(arcSegments(50, kPi / 2), arcSegments(50, 2 * kPi));
}

TEST(Tessellate, CircleResolutionFollowsTheScreenScale) {
  ShapeRecorder rec;
  rec.fillCircle(0, 0, 10);
  // The argument is the screen scale, so the same circle is tessellated finer as it is drawn
  // larger.
  size_t small = rec.tessellate(1).points.size();
  size_t same = rec.tessellate(1.1f).points.size();  // within the cache tolerance
  size_t big = rec.tessellate(8).points.size();
  EXPECT_EQ(small, same);
  // At scale 8 the radius-10 circle spans 160 pixels on screen, so it needs more than twice as
  // many points as at scale 1.
  EXPECT_GT(big, 2 * small);
  // After clear there are no commands, and tessellating gives no points at all.
  rec.clear();
  EXPECT_EQ(rec.commandCount(), 0u);
  EXPECT_TRUE(rec.tessellate(1).points.empty());
}

TEST(Tessellate, ArcDirections) {
  // A quarter pie from angle 0 to pi/2: clockwise on screen is the lower-right quadrant,
  // anticlockwise the other three.
  for (bool anticlockwise : {false, true}) {
    // Starting the path at the centre makes closePath produce a pie slice. Which quadrant gets
    // filled then shows the sweep direction.
    Image im = draw([&](ShapeRecorder& r) {
      r.beginPath();
      r.moveTo(20, 20);
      r.arc(20, 20, 15, 0, kPi / 2, anticlockwise);
      r.closePath();
      r.fillPath();
    });
    // Each sample lies 7 pixels from the centre along a diagonal, well inside radius 15, one
    // sample per quadrant.
    uint32_t lowerRight = red(im.at(27, 27)), upperLeft = red(im.at(13, 13));
    uint32_t upperRight = red(im.at(27, 13)), lowerLeft = red(im.at(13, 27));
    EXPECT_EQ(lowerRight, anticlockwise ? 0u : 255u);
    EXPECT_EQ(upperLeft, anticlockwise ? 255u : 0u);
    EXPECT_EQ(upperRight, anticlockwise ? 255u : 0u);
    EXPECT_EQ(lowerLeft, anticlockwise ? 255u : 0u);
  }
}

TEST(Stroke, CentredOnTheOutlineWithCoveredCorners) {
  // The left edge is at x=5 and the stroke is 2 wide and centred on it, so it covers x 4 to 6.
  // Pixel columns 4 and 5 are therefore full, and columns 3 and 6 are empty.
  Image im = draw([](ShapeRecorder& r) { r.strokeRect(5, 5, 20, 20); });
  EXPECT_EQ(red(im.at(4, 15)), 255u);  // outer half of the left side
  EXPECT_EQ(red(im.at(5, 15)), 255u);  // inner half
  EXPECT_EQ(red(im.at(3, 15)), 0u);
  EXPECT_EQ(red(im.at(6, 15)), 0u);
  EXPECT_EQ(red(im.at(4, 4)), 255u);  // miter corner
  EXPECT_EQ(red(im.at(15, 15)), 0u);  // hollow
}

TEST(Stroke, LineBetweenHasButtEnds) {
  // Butt ends stop exactly at x=4 and x=20, so pixels 3 and 20 stay empty. The 2-wide line covers
  // y 9 to 11, which fills rows 9 and 10 only.
  Image im = draw([](ShapeRecorder& r) { r.lineBetween({4, 10}, {20, 10}); });
  EXPECT_EQ(red(im.at(4, 9)), 255u);
  EXPECT_EQ(red(im.at(19, 10)), 255u);
  EXPECT_EQ(red(im.at(3, 10)), 0u);
  EXPECT_EQ(red(im.at(20, 10)), 0u);
  EXPECT_EQ(red(im.at(10, 8)), 0u);
  EXPECT_EQ(red(im.at(10, 11)), 0u);
}

TEST(Stroke, OverlapsBlendOnce) {
  // Translucent strokes whose pieces overlap: sharp joins, a self-crossing path, a thick
  // circle ring. No pixel may be brighter than one blend of the colour.
  const uint32_t once = red(premultiply(0xFFFFFF, 0.5f));
  std::vector<std::function<void(ShapeRecorder&)>> cases = {
      [](ShapeRecorder& r) {
        // An open zigzag whose acute joins make neighbouring pieces overlap at each turn.
        r.strokePoints({{{4, 4}, {36, 8}, {4, 14}, {36, 22}, {4, 34}}}, false);
      },
      [](ShapeRecorder& r) {
        // A closed bow-tie whose sides cross each other at (20, 20).
        r.strokePoints({{{4, 4}, {36, 36}, {36, 4}, {4, 36}}}, true);
      },
      [](ShapeRecorder& r) {
        // A 9-wide ring on radius 8 reaches in to radius 3.5, so its inner side is tightly curved.
        r.lineStyle(9, 0xFFFFFF, 0.5f);
        r.strokeCircle(20, 20, 8);
      },
      [](ShapeRecorder& r) {  // an arrowhead: one reflex corner, drawn as an offset ring
        r.strokePoints({{{36, 20}, {6, 6}, {14, 20}, {6, 34}}}, true);
      },
      [](ShapeRecorder& r) {
        // There are two subpaths in one path. The line at y=10 crosses both slanted sides of the
        // closed triangle, at about x 17 and 23.
        r.beginPath();
        r.moveTo(5, 30);
        r.lineTo(35, 30);
        r.lineTo(20, 5);
        r.closePath();
        r.moveTo(5, 10);
        r.lineTo(35, 10);
        r.strokePath();
      },
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Image im = draw([&](ShapeRecorder& r) {
      // Every case starts at width 3 and half alpha. The ring case then widens its own stroke to
      // 9.
      r.lineStyle(3, 0xFFFFFF, 0.5f);
      cases[i](r);
    });
    uint32_t maxRed = 0;
    for (uint32_t p : im.pixels) maxRed = std::max(maxRed, red(p));
    EXPECT_EQ(maxRed, once) << "case " << i;
  }
}

TEST(Stroke, RingHasAHole) {
  // A 2-wide stroke on radius 12 covers radius 11 to 13. So the centre and a point 16 above it
  // must be empty, and the point 12 above it must be full.
  Image im = draw([](ShapeRecorder& r) { r.strokeCircle(20, 20, 12); });
  EXPECT_EQ(red(im.at(20, 20)), 0u);
  EXPECT_EQ(red(im.at(20, 8)), 255u);
  EXPECT_EQ(red(im.at(20, 4)), 0u);
}

TEST(Stroke, ConcaveOutlineKeepsItsNotchAndInterior) {
  Image im = draw([](ShapeRecorder& r) {
    // An arrowhead whose reflex vertex at (14, 20) points into the shape.
    r.strokePoints({{{36, 20}, {6, 6}, {14, 20}, {6, 34}}}, true);
  });
  EXPECT_EQ(red(im.at(20, 20)), 0u);    // inside the outline
  EXPECT_EQ(red(im.at(8, 20)), 0u);     // in the notch, outside the shape
  EXPECT_EQ(red(im.at(13, 20)), 255u);  // around the reflex corner
  EXPECT_EQ(red(im.at(35, 20)), 255u);  // near the tip
}

TEST(Stroke, HexagonOutlineIsAntialiased) {
  // A radius-30 hexagon turned by 0.3 rad so that no edge is axis-aligned. Its sloped edges must
  // therefore leave partly covered pixels.
  Image im = draw(
      [](ShapeRecorder& r) {
        std::vector<Vec2> hex;
        for (int k = 0; k < 6; ++k) {
          float a = 0.3f + k * kPi / 3;
          hex.push_back({40 + 30 * std::cos(a), 40 + 30 * std::sin(a)});
        }
        r.strokePoints(hex, true);
      },
      80, 80);
  int partial = 0, full = 0;
  for (uint32_t p : im.pixels) {
    // Pixels strictly between near-empty and near-full are counted as antialiased.
    partial += red(p) > 10 && red(p) < 245;
    full += red(p) == 255;
  }
  EXPECT_GT(partial, 150);  // sloped edges blend into the background
  EXPECT_GT(full, 100);
}

TEST(Recorder, TransformsStylesAndAlpha) {
  Image im = draw(
      [](ShapeRecorder& r) {
        // save and restore confine the translate and scale to the first rect. The second rect is
        // drawn in untransformed local space.
        r.save();
        r.translate(20, 0);
        r.scale(2, 2);
        r.fillRect(0, 0, 5, 5);  // -> 20..30
        r.restore();
        r.fillStyle(0xFFFFFF, 0.5f);
        r.fillRect(0, 0, 5, 5);
      },
      40, 20, Affine::translate(0, 2));
  EXPECT_EQ(red(im.at(29, 11)), 255u);
  EXPECT_EQ(red(im.at(30, 11)), 0u);
  EXPECT_EQ(red(im.at(2, 1)), 0u);
  EXPECT_EQ(red(im.at(2, 2)), red(premultiply(0xFFFFFF, 0.5f)));

  ShapeRecorder rec;
  rec.fillStyle(0xFF0000, 0.5f);
  rec.fillCircle(5, 5, 4);
  rec.fillStyle(0x00FF00, 1);
  rec.fillRect(0, 0, 1, 1);
  // The two fills become two items in recording order, and each carries the colour and alpha set
  // just before it.
  rec.tessellate(1);
  ASSERT_EQ(rec.items().size(), 2u);
  EXPECT_EQ(rec.items()[0].color, 0xFF0000u);
  EXPECT_FLOAT_EQ(rec.items()[0].alpha, 0.5f);
}

// The anchor scene's shapes in a small frame, for looking at and for a PNG round trip.
void gallery(ShapeRecorder& r) {
  // Draws a dark background over the whole 320 by 200 frame, under everything else.
  r.fillStyle(0x0A101C, 1);
  r.fillRect(0, 0, 320, 200);
  r.lineStyle(1, 0x152038, 0.35f);
  // s is the hexagon radius and h is sqrt(3)/2. Centres sit 1.5s apart across and 2sh apart down,
  // and each column is shifted by sh. The ranges of k let these shifted columns still cover the
  // frame.
  const float s = 34, h = std::sqrt(3.0f) / 2;
  for (int q = 0; q < 8; ++q) {
    for (int k = -4; k < 6; ++k) {
      Vec2 c{1.5f * q * s, s * (h * q + 2 * h * k)};
      for (int j = 0; j < 6; ++j) {
        float a0 = j * kPi / 3, a1 = (j + 1) * kPi / 3;
        r.lineBetween({c.x + s * std::cos(a0), c.y + s * std::sin(a0)},
                      {c.x + s * std::cos(a1), c.y + s * std::sin(a1)});
      }
    }
  }
  // hex and inner share their angles, and inner is at half the radius.
  std::vector<Vec2> hex, inner;
  for (int k = 0; k < 6; ++k) {
    float a = 0.4f + k * kPi / 3;
    hex.push_back({60 + 22 * std::cos(a), 60 + 22 * std::sin(a)});
    inner.push_back({60 + 11 * std::cos(a), 60 + 11 * std::sin(a)});
  }
  r.fillStyle(0xB04BFF, 0.18f);
  r.fillCircle(60, 60, 28);
  r.fillStyle(0xB04BFF, 0.45f);
  r.fillPoints(hex);
  r.lineStyle(2, 0xB04BFF, 1);
  r.strokePoints(hex, true);
  r.lineStyle(2, 0xFFFFFF, 0.3f);
  r.strokePoints(hex, true);
  r.fillStyle(0xB04BFF, 1);
  r.fillPoints(inner);
  r.fillStyle(0xFF3B6B, 1);
  r.fillTriangle({150, 60}, {135, 70}, {135, 50});
  r.lineStyle(2, 0xFFFFFF, 0.3f);
  r.strokeTriangle({150, 60}, {135, 70}, {135, 50});
  // A wide translucent line is drawn under a narrower, brighter one on the same segment, and a
  // small circle caps its end.
  r.lineStyle(7, 0x34E8FF, 0.35f);
  r.lineBetween({200, 40}, {222, 50});
  r.lineStyle(4, 0x9FF6FF, 0.85f);
  r.lineBetween({200, 40}, {222, 50});
  r.fillStyle(0xE8FDFF, 1);
  r.fillCircle(222, 50, 5);
  r.lineStyle(2, 0xFFD23F, 0.8f);
  r.strokeCircle(260, 130, 30);
  r.lineStyle(1, 0xFFFFFF, 1);
  r.strokeRoundedRect(20, 120, 120, 50, 12);
  r.fillStyle(0x3BFF9D, 0.6f);
  r.fillRoundedRect(30, 130, 40, 30, 8);
  r.lineStyle(3, 0xFF8A3B, 1);
  r.beginPath();
  // Sweeps clockwise from 0 to 1.5pi. It is stroked without closePath, so the arc stays open.
  r.arc(110, 145, 18, 0, 1.5f * kPi, false);
  r.strokePath();
}

TEST(Gallery, RendersAndRoundTripsThroughPng) {
  ShapeRecorder rec;
  gallery(rec);
  RenderQueue q;
  Image big;  // drawn at 2x too, to judge edges
  q.begin(640, 400, 0x000000);
  // The same recorder is submitted twice: at scale 2 into 640 by 400, then unscaled into 320 by
  // 200.
  rec.submit(q, Affine::scale(2, 2), 1);
  q.flush(big);
  q.begin(320, 200, 0x000000);
  rec.submit(q, Affine{}, 1);
  Image im;
  q.flush(im);
  std::string path = testing::TempDir() + "render_gallery.png";
  // Both images are written to the test temp folder. Only the 1x image is read back and compared.
  ASSERT_TRUE(writePng(im, path));
  ASSERT_TRUE(writePng(big, testing::TempDir() + "render_gallery_2x.png"));
  std::optional<Image> back = readPng(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pixels, im.pixels);  // opaque pixels survive exactly
  // A missing file yields an empty optional.
  EXPECT_FALSE(readPng(testing::TempDir() + "no_such_file.png").has_value());
}

}  // namespace
}  // namespace korv
