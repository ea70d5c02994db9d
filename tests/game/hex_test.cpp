// Hex grid: conversions and their rounding, partial outlines, rectangle tiling, trail update.
#include "game/utils/hex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "engine/display/graphics.h"

namespace korv {
namespace {

void expectNear(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

TEST(HexGeometry, PixelRoundTripAtAnySize) {
  for (float size : {1.0f, 17.5f, 34.0f, 40.0f, 123.25f}) {
    for (int q = -12; q <= 12; ++q) {
      for (int r = -12; r <= 12; ++r) {
        Vec2 p = hexToPixel(q, r, size);
        EXPECT_EQ(pixelToHex(p.x, p.y, size), (HexCoord{q, r})) << size << " " << q << "," << r;
      }
    }
  }
}

TEST(HexGeometry, PixelToHexPicksTheContainingHex) {
  struct Case {
    double x, y;
    float size;
    HexCoord want;
  };
  const Case cases[] = {
      {0, 0, 34, {0, 0}},        {51, 29.4, 34, {1, 0}},  // near the centre of (1, 0)
      {0, 29.4, 34, {0, 0}},                              // just above the bottom edge at 29.44
      {0, 29.5, 34, {0, 1}},                              // just below it
      {33.9, 0, 34, {0, 0}},                              // inside the right corner
      {34.1, 1, 34, {1, 0}},                              // just past it, a little below the axis
      {-51, -29.4, 34, {-1, 0}},                          // negative side
      {0, -58.89, 34, {0, -1}},                           // centre of the hex above
  };
  for (const Case& c : cases) {
    HexCoord got = pixelToHex(c.x, c.y, c.size);
    EXPECT_EQ(got, c.want) << c.x << "," << c.y << " -> " << got.q << "," << got.r;
  }
}

TEST(HexGeometry, CubeRoundTiesAndHalves) {
  struct Case {
    double x, y, z;
    HexCoord want;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 0}},          {0.5, -0.5, 0, {1, 0}},  // x ties y: y is recomputed
      {0.5, 0, -0.5, {1, -1}},                             // x ties z: z is recomputed
      {0, 0.5, -0.5, {0, -1}},                             // y ties z: z is recomputed
      {0, -0.5, 0.5, {0, 0}},   // bottom edge midpoint of (0, 0) belongs to (0, 0)
      {-2.5, 2.5, 0, {-2, 0}},  // -2.5 rounds up to -2, not away from zero
      {2.5, -2.5, 0, {3, 0}},     {0.49, 0.1, -0.59, {1, -1}},  // x moved most: recomputed
      {0.1, 0.41, -0.51, {0, 0}},                               // z moved most: recomputed
  };
  for (const Case& c : cases) {
    HexCoord got = cubeRound(c.x, c.y, c.z);
    EXPECT_EQ(got, c.want) << c.x << "," << c.y << "," << c.z << " -> " << got.q << "," << got.r;
  }
}

TEST(HexGeometry, SpacingCornersAndNeighbours) {
  const float size = 34;
  HexSpacing sp = hexSpacing(size);
  EXPECT_FLOAT_EQ(sp.dx, 51);
  EXPECT_NEAR(sp.dy, 58.8897, 1e-3);
  auto c = hexCorners(10, 20, size);
  expectNear(c[0], {44, 20}, "corner 0 right");
  expectNear(c[3], {-24, 20}, "corner 3 left");
  EXPECT_NEAR(c[1].y, 20 + 29.445, 1e-3) << "corners 1 and 2 bound the bottom";
  EXPECT_NEAR(c[2].y, c[1].y, 1e-4);
  auto rc = hexCorners(0, 0, size, kPi / 2);
  expectNear(rc[0], {0, 34}, "rotation turns every corner");
  // Every neighbour sits one row spacing away, and the set is closed under negation.
  for (HexCoord d : HEX_DIRECTIONS) {
    Vec2 p = hexToPixel(d.q, d.r, size);
    EXPECT_NEAR(std::hypot(p.x, p.y), sp.dy, 1e-3) << d.q << "," << d.r;
    int opposite = 0;
    for (HexCoord e : HEX_DIRECTIONS) opposite += (e.q == -d.q && e.r == -d.r);
    EXPECT_EQ(opposite, 1);
  }
  EXPECT_EQ(HEX_DIRECTIONS[0], (HexCoord{1, 0}));
  EXPECT_EQ(HEX_DIRECTIONS[5], (HexCoord{0, 1}));
}

TEST(HexProgress, EndPointsAlongTheOutline) {
  const float x = 100, y = 50, size = 20;
  auto c = hexCorners(x, y, size);
  const Vec2 bottom = (c[1] + c[2]) * 0.5f, top = (c[4] + c[5]) * 0.5f;
  struct Case {
    float progress;
    size_t segments;
    Vec2 end;
  };
  const Case cases[] = {
      {0.25f, 2, c[3]},  {0.5f, 4, top},    {0.75f, 5, c[0]},
      {1.0f, 7, bottom}, {1.7f, 7, bottom}, {0.1f, 2, c[2] + (c[3] - c[2]) * 0.1f},
  };
  for (const Case& k : cases) {
    auto segs = hexProgressSegments(x, y, size, k.progress);
    ASSERT_EQ(segs.size(), k.segments) << k.progress;
    expectNear(segs.front().a, bottom, "starts at the bottom middle");
    expectNear(segs.back().b, k.end, "end point");
    double len = 0;
    for (auto& s : segs) len += std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
    EXPECT_NEAR(len, std::min(k.progress, 1.0f) * 6 * size, 1e-3) << k.progress;
  }
  auto half = hexProgressSegments(x, y, size, 0.5f);
  expectNear(half[1].b, c[3], "through corner 3");
  expectNear(half[2].b, c[4], "through corner 4");
  // Rotation carries the path with it.
  auto rc = hexCorners(x, y, size, 0.4f);
  expectNear(hexProgressSegments(x, y, size, 0.25f, 0.4f).back().b, rc[3], "rotated");

  for (float none : {0.0f, -1.0f}) {
    EXPECT_TRUE(hexProgressSegments(x, y, size, none).empty()) << none;
    Graphics g;
    strokeHexProgress(g, x, y, size, none);
    EXPECT_EQ(g.commandCount(), 0u);
  }
  Graphics g;
  strokeHexProgress(g, x, y, size, 1);
  EXPECT_EQ(g.commandCount(), 7u);
}

TEST(HexTiling, VisitsEveryHexNearTheRectOnceInColumnOrder) {
  struct Case {
    HexRect rect;
    float size;
    Vec2 offset;
  };
  const Case cases[] = {
      {{24, 24, 912, 672}, 34, {0, 0}},
      {{-120, -120, 1520, 960}, 40, {17.5f, -33}},
      {{5, 5, 1, 1}, 34, {0, 0}},
  };
  for (const Case& k : cases) {
    const double c = 1.05 * k.size;
    std::set<std::pair<int, int>> want;
    for (int q = -60; q <= 60; ++q) {
      for (int r = -60; r <= 60; ++r) {
        Vec2 p = hexToPixel(q, r, k.size) + k.offset;
        if (p.x >= k.rect.x - c && p.y >= k.rect.y - c && p.x <= k.rect.x + k.rect.w + c &&
            p.y <= k.rect.y + k.rect.h + c)
          want.insert({q, r});
      }
    }
    std::set<std::pair<int, int>> seen;
    std::pair<int, int> last{std::numeric_limits<int>::min(), 0};
    size_t visits = 0;
    forEachHexInRect(k.rect, k.size, k.offset, [&](float px, float py, int q, int r) {
      ++visits;
      EXPECT_TRUE(std::make_pair(q, r) > last) << "column by column, top to bottom";
      last = {q, r};
      seen.insert({q, r});
      Vec2 p = hexToPixel(q, r, k.size) + k.offset;
      EXPECT_NEAR(px, p.x, 1e-3);
      EXPECT_NEAR(py, p.y, 1e-3);
    });
    EXPECT_EQ(visits, seen.size());
    EXPECT_EQ(seen, want);
  }

  Graphics g;
  size_t hexes = 0;
  HexRect floor{24, 24, 912, 672};
  forEachHexInRect(floor, 34, [&](float, float, int, int) { ++hexes; });
  drawHexGrid(g, floor, 34, 0x152038, 0.35f);
  EXPECT_EQ(g.commandCount(), 6 * hexes);
}

TEST(HexTrail, AgesHoldsFadesAndDrops) {
  const HexTrailOptions opt{.holdMs = 320, .fadeMs = 900, .max = 32};
  auto trail = updateHexTrail({}, HexCoord{0, 0}, 16, opt);
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_DOUBLE_EQ(trail[0].holdMs, 320);
  EXPECT_DOUBLE_EQ(trail[0].life, 1);

  // Leave (0, 0): it holds for 320 ms at full strength, then fades in the frames after.
  trail = updateHexTrail(trail, HexCoord{1, 0}, 300, opt);
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_DOUBLE_EQ(trail[0].holdMs, 20);
  EXPECT_DOUBLE_EQ(trail[0].life, 1);
  trail = updateHexTrail(trail, HexCoord{1, 0}, 100, opt);
  EXPECT_DOUBLE_EQ(trail[0].holdMs, 0);
  EXPECT_DOUBLE_EQ(trail[0].life, 1) << "the hold ends within a frame; fading starts after";
  EXPECT_DOUBLE_EQ(trail[1].life, 1) << "the current cell stays full";
  EXPECT_DOUBLE_EQ(trail[1].holdMs, 320);
  trail = updateHexTrail(trail, HexCoord{1, 0}, 450, opt);
  EXPECT_DOUBLE_EQ(trail[0].life, 0.5);

  // Back onto the fading cell: restored in place, no duplicate.
  auto back = updateHexTrail(trail, HexCoord{0, 0}, 16, opt);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ((HexCoord{back[0].q, back[0].r}), (HexCoord{0, 0}));
  EXPECT_DOUBLE_EQ(back[0].life, 1);
  EXPECT_DOUBLE_EQ(back[0].holdMs, 320);
  EXPECT_DOUBLE_EQ(back[1].holdMs, 304);

  // No cell: everything ages, nothing is added; the input list is left alone.
  auto aged = updateHexTrail(trail, std::nullopt, 440.91, opt);
  ASSERT_EQ(aged.size(), 2u);
  EXPECT_NEAR(aged[0].life, 0.0101, 1e-9);
  EXPECT_DOUBLE_EQ(trail[0].life, 0.5);
  aged = updateHexTrail(aged, std::nullopt, 0.18, opt);
  ASSERT_EQ(aged.size(), 1u) << "strength 0.01 or less is dropped";
  EXPECT_EQ(aged[0].q, 1);

  // A fade of 0 drops a cell as soon as its hold is over.
  HexTrailOptions instant = opt;
  instant.fadeMs = 0;
  EXPECT_TRUE(updateHexTrail({{3, 3, 0, 1}}, std::nullopt, 16, instant).empty());
}

TEST(HexTrail, CapKeepsTheStrongestWithStableTies) {
  const HexTrailOptions opt{.holdMs = 320, .fadeMs = 900, .max = 4};
  // Lives and holds after a zero-length update stay as given (held cells keep their life).
  std::vector<TrailCell> trail = {
      {0, 0, 0, 0.30}, {1, 0, 50, 0.90},  {2, 0, 100, 0.90},
      {3, 0, 0, 0.20}, {4, 0, 100, 0.90}, {5, 0, 0, 0.60},
  };
  auto out = updateHexTrail(trail, HexCoord{9, 9}, 0, opt);
  ASSERT_EQ(out.size(), 4u);
  const HexCoord want[] = {{9, 9}, {2, 0}, {4, 0}, {1, 0}};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ((HexCoord{out[i].q, out[i].r}), want[i]) << i;

  // At or under the cap the list order is kept.
  auto small = updateHexTrail(trail, std::nullopt, 0, {.holdMs = 320, .fadeMs = 900, .max = 6});
  ASSERT_EQ(small.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(small[i].q, static_cast<int>(i));

  // 33 cells with the default cap of 32: the weakest goes.
  std::vector<TrailCell> many;
  for (int i = 0; i < 33; ++i) many.push_back({i, 0, 0, 1.0 - i * 0.01});
  auto capped = updateHexTrail(many, std::nullopt, 0);
  ASSERT_EQ(capped.size(), 32u);
  for (const TrailCell& c : capped) EXPECT_NE(c.q, 32);
}

}  // namespace
}  // namespace korv
