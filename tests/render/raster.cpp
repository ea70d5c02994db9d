// RenderQueue rasterisation: exact and partial coverage, winding, clipping, bands and
// threads, image draws.
#include "engine/render/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/render/render_queue.h"
#include "engine/render/shapes.h"

namespace korv {
namespace {

uint32_t red(uint32_t p) {
  return (p >> 16) & 0xFF;
}

// Renders white fills on black so that a pixel's red channel is 255 * coverage.
struct Canvas {
  RenderQueue q;
  Image img;
  explicit Canvas(int w = 32, int h = 32, int threads = 1) {
    q.setThreadCount(threads);
    q.begin(w, h, 0x000000);
  }
  void poly(std::vector<Vec2> pts, float alpha = 1, Rgb color = 0xFFFFFF) {
    uint32_t end = uint32_t(pts.size());
    q.fillPolygons(pts, std::span(&end, 1), color, alpha);
  }
  void rect(float x0, float y0, float x1, float y1, float alpha = 1) {
    poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, alpha);
  }
  const Image& flush() {
    q.flush(img);
    return img;
  }
  double coverageSum() const {
    double s = 0;
    for (uint32_t p : img.pixels) s += red(p) / 255.0;
    return s;
  }
};

TEST(Raster, RectOnPixelBoundariesIsExact) {
  Canvas c;
  c.rect(2, 3, 6, 8);
  c.q.fillPolygons(std::vector<Vec2>{{10, 10}, {20, 10}, {20, 12}, {10, 12}},
                   std::vector<uint32_t>{4}, 0xFF0000, 0.5f);
  const Image& im = c.flush();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      bool inA = x >= 2 && x < 6 && y >= 3 && y < 8;
      bool inB = x >= 10 && x < 20 && y >= 10 && y < 12;
      uint32_t want = inA   ? 0xFFFFFFFFu
                      : inB ? premultiply(0xFF0000, 0.5f) | 0xFF000000u
                            : 0xFF000000u;
      ASSERT_EQ(im.at(x, y), want) << x << "," << y;
    }
  }
}

TEST(Raster, PartialCoverageMatchesArea) {
  struct Case {
    float x0, y0, x1, y1;
    int px, py;
    double coverage;
  };
  // Half-pixel edges on each side, a quarter-pixel corner, a pixel-sized sliver.
  const Case cases[] = {
      {2.5f, 2, 8, 8, 2, 4, 0.5}, {2, 2, 7.5f, 8, 7, 4, 0.5},     {2, 2.5f, 8, 8, 4, 2, 0.5},
      {2, 2, 8, 7.5f, 4, 7, 0.5}, {2.5f, 2.5f, 8, 8, 2, 2, 0.25}, {4, 4, 4.25f, 9, 4, 6, 0.25},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.rect(k.x0, k.y0, k.x1, k.y1);
    const Image& im = c.flush();
    EXPECT_NEAR(red(im.at(k.px, k.py)) / 255.0, k.coverage, 0.01) << k.x0 << "," << k.y0;
  }
}

TEST(Raster, TotalCoverageEqualsPolygonArea) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(1, 63);
  for (int i = 0; i < 20; ++i) {
    Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)}, d{u(rng), u(rng)};
    double area = std::fabs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) / 2;
    Canvas c(64, 64);
    c.poly({a, b, d});
    c.flush();
    EXPECT_NEAR(c.coverageSum(), area, 0.5 + area * 0.01) << i;
  }
}

// Non-zero winding number of point p for closed contours (ends as in fillPolygons).
int windingAt(const std::vector<Vec2>& pts, const std::vector<uint32_t>& ends, Vec2 p) {
  int wn = 0;
  uint32_t start = 0;
  for (uint32_t end : ends) {
    for (uint32_t i = start; i < end; ++i) {
      Vec2 a = pts[i], b = pts[i + 1 < end ? i + 1 : start];
      float side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && side > 0) ++wn;
      if (a.y > p.y && b.y <= p.y && side < 0) --wn;
    }
    start = end;
  }
  return wn;
}

// Fraction of pixel (x, y) inside the contours, on a 16 x 16 grid of point samples.
double sampledCoverage(const std::vector<Vec2>& pts, const std::vector<uint32_t>& ends, int x,
                       int y) {
  int inside = 0;
  for (int sy = 0; sy < 16; ++sy) {
    for (int sx = 0; sx < 16; ++sx) {
      Vec2 p{float(x) + (float(sx) + 0.5f) / 16, float(y) + (float(sy) + 0.5f) / 16};
      inside += windingAt(pts, ends, p) != 0;
    }
  }
  return inside / 256.0;
}

// Small shapes of the kinds a frame is full of, each pixel against 16 x 16 point samples:
// a triangle, a sliver, a hexagon, a ring (hole wound backwards), a shallow sliver wider
// than one 64-cell mask word, one cut by the frame's left side. Bands of 5 rows cut them.
TEST(Raster, SmallShapesMatchSupersampledCoverage) {
  auto hexagon = [](Vec2 c, float r, float rot, bool reverse) {
    std::vector<Vec2> p;
    for (int k = 0; k < 6; ++k) {
      float a = rot + float(reverse ? 5 - k : k) * kPi / 3;
      p.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
    }
    return p;
  };
  std::vector<Vec2> ring = hexagon({40.3f, 20.6f}, 11, 0.4f, false);
  for (Vec2 p : hexagon({40.3f, 20.6f}, 8.7f, 0.4f, true)) ring.push_back(p);
  struct Case {
    const char* name;
    std::vector<Vec2> pts;
    std::vector<uint32_t> ends;
  };
  const Case cases[] = {
      {"triangle", {{10.2f, 3.7f}, {21.9f, 14.1f}, {4.4f, 19.8f}}, {3}},
      {"sliver", {{30.1f, 2.2f}, {31.4f, 2.9f}, {26.3f, 36.6f}}, {3}},
      {"hexagon", hexagon({20.5f, 27.3f}, 9.6f, 0.3f, false), {6}},
      {"ring", ring, {6, 12}},
      {"wide", {{1.3f, 30.2f}, {150.7f, 33.9f}, {149.2f, 35.1f}}, {3}},
      {"cut", {{-9.3f, 4.1f}, {12.6f, 9.8f}, {-3.3f, 38.7f}}, {3}},
  };
  for (const Case& k : cases) {
    Canvas c(160, 40);
    c.q.setBandHeight(5);
    c.q.fillPolygons(k.pts, k.ends, 0xFFFFFF, 1);
    const Image& im = c.flush();
    double worst = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 160; ++x) {
        double want = sampledCoverage(k.pts, k.ends, x, y);
        worst = std::max(worst, std::fabs(red(im.at(x, y)) / 255.0 - want));
      }
    }
    EXPECT_LT(worst, 0.04) << k.name;
  }
}

// Narrow fills whose right side lies on a whole pixel or on a fraction, at left x offsets a
// quarter pixel apart over a whole 4-pixel chunk and against the frame's right edge (less
// room to run a chunk past the box), over band seams, at 1-3 threads: coverage matches the
// supersampled truth inside the shape's box and is exactly zero outside it.
TEST(Raster, NarrowFillsStayInsideTheirBox) {
  constexpr int kW = 40, kH = 18;
  struct Shape {
    std::string name;
    std::vector<Vec2> pts;
    std::vector<uint32_t> ends;
  };
  std::vector<Shape> shapes;
  auto add = [&](float a, float w) {
    std::string at = "x " + std::to_string(a) + " width " + std::to_string(w);
    float b = a + w;
    // Five points: not a pixel-exact rectangle, so it takes the coverage path.
    shapes.push_back(
        {"bar " + at, {{a, 2.5f}, {a + w / 2, 2.5f}, {b, 2.5f}, {b, 14}, {a, 14}}, {5}});
    shapes.push_back({"wedge " + at, {{a, 3}, {b, 3}, {b, 15.5f}}, {3}});
    // A 2 px vertical line as the shape recorder strokes it (a streak, a bracket's arm).
    ShapeRecorder rec;
    rec.lineStyle(2, 0xFFFFFF, 1);
    rec.lineBetween({b - 1, 1.5f}, {b - 1, 16});
    const Mesh& m = rec.tessellate(1);
    shapes.push_back({"line " + at, m.points, m.ends});
  };
  for (float w : {0.75f, 1.0f, 2.0f, 2.5f, 3.0f, 6.0f}) {
    for (int k = 0; k < 16; ++k) add(5 + 0.25f * float(k), w);
    for (int s = 0; s <= 4; ++s) add(float(kW - s) - w, w);
  }
  struct Run {
    int threads, band;
  };
  std::vector<std::unique_ptr<RenderQueue>> queues;
  for (Run r : {Run{1, 5}, Run{2, 7}, Run{3, 3}}) {
    queues.push_back(std::make_unique<RenderQueue>());
    queues.back()->setThreadCount(r.threads);
    queues.back()->setBandHeight(r.band);
  }
  for (const Shape& sh : shapes) {
    float minX = kW, maxX = 0, minY = kH, maxY = 0;
    for (Vec2 p : sh.pts) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    int bx0 = int(std::floor(minX)), bx1 = int(std::ceil(maxX));
    int by0 = int(std::floor(minY)), by1 = int(std::ceil(maxY));
    for (auto& q : queues) {
      q->begin(kW, kH, 0x000000);
      q->fillPolygons(sh.pts, sh.ends, 0xFFFFFF, 1);
      Image im;
      q->flush(im);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (x < bx0 || x >= bx1 || y < by0 || y >= by1) {
            ASSERT_EQ(im.at(x, y), 0xFF000000u)
                << sh.name << " at " << x << "," << y << ", " << q->threadCount() << " threads";
          } else {
            ASSERT_NEAR(red(im.at(x, y)) / 255.0, sampledCoverage(sh.pts, sh.ends, x, y), 0.04)
                << sh.name << " at " << x << "," << y << ", " << q->threadCount() << " threads";
          }
        }
      }
    }
  }
}

TEST(Raster, NonZeroWinding) {
  // A ring: outer square clockwise, inner square reversed -> a hole.
  Canvas ring;
  std::vector<Vec2> pts = {{4, 4},   {28, 4},  {28, 28}, {4, 28},
                           {10, 10}, {10, 22}, {22, 22}, {22, 10}};
  std::vector<uint32_t> ends = {4, 8};
  ring.q.fillPolygons(pts, ends, 0xFFFFFF, 1);
  const Image& r = ring.flush();
  EXPECT_EQ(red(r.at(16, 16)), 0u);
  EXPECT_EQ(red(r.at(6, 16)), 255u);

  // Two overlapping squares wound the same way in one item: the overlap blends once.
  Canvas both;
  pts = {{4, 4}, {20, 4}, {20, 20}, {4, 20}, {12, 12}, {28, 12}, {28, 28}, {12, 28}};
  both.q.fillPolygons(pts, ends, 0xFFFFFF, 0.5f);
  const Image& b = both.flush();
  EXPECT_EQ(b.at(16, 16), b.at(6, 6));
  EXPECT_EQ(b.at(16, 16), b.at(25, 25));
}

TEST(Raster, ClipLimitsFills) {
  Canvas c;
  c.q.setClip(8, 8, 10, 6);
  c.rect(0.5f, 0.5f, 31.5f, 31.5f);
  c.q.clearClip();
  c.rect(20, 20, 24, 24);
  const Image& im = c.flush();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      bool inClip = x >= 8 && x < 18 && y >= 8 && y < 14;
      bool inSecond = x >= 20 && x < 24 && y >= 20 && y < 24;
      ASSERT_EQ(red(im.at(x, y)), inClip || inSecond ? 255u : 0u) << x << "," << y;
    }
  }
}

TEST(Raster, ShapesCutByBoxAndFrameEdgesKeepTheirCoverage) {
  // A triangle reaching far outside the frame on every side: what is left inside must be the
  // same as when drawing it in a bigger frame and cropping.
  std::vector<Vec2> tri = {{-40.3f, 5.7f}, {70.2f, -20.1f}, {20.6f, 60.9f}};
  Canvas small(32, 32), big(160, 160);
  small.poly(tri, 0.7f);
  big.poly({tri[0] + Vec2{64, 64}, tri[1] + Vec2{64, 64}, tri[2] + Vec2{64, 64}}, 0.7f);
  const Image& s = small.flush();
  const Image& b = big.flush();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x)
      ASSERT_NEAR(int(red(s.at(x, y))), int(red(b.at(x + 64, y + 64))), 1);
  }
}

// Many translucent overlapping shapes crossing band borders, large and small.
void busyScene(RenderQueue& q) {
  q.begin(200, 150, 0x102030);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-20, 220), a(0.1f, 1.0f);
  for (int i = 0; i < 60; ++i) {
    std::vector<Vec2> pts = {
        {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
    uint32_t end = 4;
    q.fillPolygons(pts, std::span(&end, 1), rng() & 0xFFFFFF, a(rng));
  }
  // Small rings (outer contour and a reversed inner one) and triangles, some of them cut by
  // a clip whose right side runs through them.
  std::uniform_real_distribution<float> at(0, 200), size(3, 14);
  for (int i = 0; i < 80; ++i) {
    if (i == 40) q.setClip(30, 20, 101, 97);
    Vec2 c{at(rng), at(rng) * 0.75f};
    float r = size(rng), t = 1.5f + 0.1f * float(i % 5);
    std::vector<Vec2> pts;
    for (int k = 0; k < 6; ++k)
      pts.push_back(c + Vec2{std::cos(k * 1.05f), std::sin(k * 1.05f)} * r);
    for (int k = 5; k >= 0; --k) {
      pts.push_back(c + Vec2{std::cos(k * 1.05f), std::sin(k * 1.05f)} * (r - t));
    }
    std::vector<uint32_t> ends = {6, 12};
    if (i % 3 == 0) {
      pts.resize(3);
      ends = {3};
    }
    q.fillPolygons(pts, ends, rng() & 0xFFFFFF, a(rng));
  }
  q.clearClip();
}

TEST(Raster, BandsAndThreadsGiveIdenticalPixels) {
  RenderQueue one;
  one.setThreadCount(1);
  one.setBandHeight(1000);
  busyScene(one);
  Image ref;
  one.flush(ref);
  for (auto [threads, band] : {std::pair{2, 7}, {3, 1}, {2, 32}, {1, 13}}) {
    RenderQueue q;
    q.setThreadCount(threads);
    q.setBandHeight(band);
    EXPECT_EQ(q.threadCount(), threads);
    busyScene(q);
    Image out;
    q.flush(out);
    ASSERT_EQ(out.pixels, ref.pixels) << threads << " threads, bands of " << band;
  }
}

TEST(Raster, OpaqueRectHidesWhatIsBelowButNotWhatFollows) {
  Canvas c(40, 40, 2);
  c.q.setBandHeight(8);
  c.rect(5.5f, 5.5f, 30, 30);  // fully hidden
  c.q.fillPolygons(std::vector<Vec2>{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, std::vector<uint32_t>{4},
                   0x336699, 1);
  c.rect(10, 10, 12, 12, 0.5f);
  const Image& im = c.flush();
  EXPECT_EQ(im.at(6, 6), 0xFF336699u);
  EXPECT_EQ(red(im.at(11, 11)), (0x33 * 128 + 255 * 128) / 256);
}

// Frames that start with the same items reuse the previous frame's pixels for them; every
// frame must still equal a fresh queue's rendering of it, also when the static part changes,
// the frame is resized, an image in it changes or a frame is begun but never flushed, and
// when a layer moving at whole pixels is blended straight from the snapshot.
TEST(Raster, StaticPrefixReuseMatchesAFullRender) {
  Image sprite(3, 3, premultiply(0x00FF00, 1));
  // A layer that only moves: clear, opaque and translucent parts.
  Image layer(64, 40, 0);
  for (int y = 0; y < layer.height; ++y) {
    for (int x = 8; x < layer.width; ++x) {
      layer.pixels[size_t(y * layer.width + x)] =
          y < 10 ? premultiply(0x3366CC, 1)
                 : premultiply(uint32_t(x * 0x030507 + y * 0x0B0D01) & 0xFFFFFF,
                               float((x * 7 + y * 3) % 256) / 255);
    }
  }
  auto frame = [&](RenderQueue& q, int f) {
    int w = f == 4 ? 120 : 200;
    q.begin(w, 150, 0x102030);
    // The static part changes at frame 2, right after a dropped frame that already has it.
    std::mt19937 rng(f >= 2 ? 9 : 3);
    std::uniform_real_distribution<float> u(-10, 160), a(0.1f, 1.0f);
    for (int i = 0; i < 30; ++i) {
      std::vector<Vec2> pts = {{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
      uint32_t end = 3;
      q.fillPolygons(pts, std::span(&end, 1), rng() & 0xFFFFFF, a(rng));
    }
    q.fillRing({60, 70}, f >= 2 ? 25.0f : 20.0f, 12, 0x44AAFF, 0.4f);
    if (f >= 5) q.drawImage(sprite, Affine::translate(50, 50), 1);
    // The layer moves by whole pixels (once by a fraction), once faded and once clipped.
    // From frame 9 on the background stays the same, so the layer is blended from its snapshot.
    if (f == 6 || f == 10) q.setClip(30, 20, 100, 90);
    q.drawImage(layer,
                Affine::translate(f == 3 ? 7.5f : float(-20 + (31 * f) % 170), float(40 - 6 * f)),
                f == 8 || f == 11 ? 0.55f : 1);
    if (f == 6 || f == 10) q.clearClip();
    float x = 10.0f + 7.3f * f;  // the moving part
    q.fillCircle({x, 110}, 9, 0xFFAA00, 0.5f);
    uint32_t end = 4;
    q.fillPolygons(std::vector<Vec2>{{x, 20}, {x + 30, 25}, {x + 25, 90}, {x - 5, 80}},
                   std::span(&end, 1), 0xFFFFFF, 0.6f);
  };
  RenderQueue reused;
  reused.setThreadCount(2);
  reused.setBandHeight(16);
  for (int f = 0; f < 13; ++f) {
    if (f == 7) {  // same draw, new pixels (touched, as the image contract asks)
      sprite.pixels.assign(9, premultiply(0xFF0000, 1));
      sprite.touch();
    }
    if (f == 2) frame(reused, 99);  // begun and dropped without a flush
    frame(reused, f);
    Image got, want;
    reused.flush(got);
    RenderQueue fresh;
    fresh.setThreadCount(1);
    frame(fresh, f);
    fresh.flush(want);
    ASSERT_EQ(got.pixels, want.pixels) << "frame " << f;
  }
}

TEST(Raster, DrawImage) {
  Image src(4, 4, premultiply(0x00FF00, 1));
  Canvas c;
  // Integer offset at half alpha: exact copy blended over black.
  c.q.drawImage(src, Affine::translate(2, 2), 0.5f);
  // Scaled by 2 and at a fractional offset: bilinear inside, soft edges.
  c.q.drawImage(src, Affine::translate(12.5f, 12.5f) * Affine::scale(2, 2), 1);
  const Image& im = c.flush();
  uint32_t g = (im.at(3, 3) >> 8) & 0xFF;
  EXPECT_NEAR(int(g), 128, 1);
  EXPECT_EQ(im.at(1, 3), 0xFF000000u);
  EXPECT_EQ(im.at(16, 16), 0xFF00FF00u);
  uint32_t edge = (im.at(12, 16) >> 8) & 0xFF;
  EXPECT_GT(edge, 40u);
  EXPECT_LT(edge, 220u);
  EXPECT_EQ(im.at(24, 24), 0xFF000000u);
}

// The image draw written out pixel by pixel: the SIMD paths must give exactly these pixels.
void referenceDrawImage(Image& target, const Image& im, const Affine& m, float alpha, int x0,
                        int y0, int x1, int y1) {
  auto lerp = [](uint32_t p, uint32_t q, uint32_t f) {
    return raster::scalePixel(p, 255 - f) + raster::scalePixel(q, f);
  };
  auto texel = [&](int x, int y) {
    bool in = unsigned(x) < unsigned(im.width) && unsigned(y) < unsigned(im.height);
    return in ? im.at(x, y) : 0u;
  };
  uint32_t a255 = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  Affine inv = raster::invert(m);
  for (int y = y0; y < y1; ++y) {
    float py = float(y) + 0.5f;
    float u = inv.a * (float(x0) + 0.5f) + inv.c * py + inv.tx - 0.5f;
    float v = inv.b * (float(x0) + 0.5f) + inv.d * py + inv.ty - 0.5f;
    for (int x = x0; x < x1; ++x, u += inv.a, v += inv.b) {
      if (u <= -1 || v <= -1 || u >= float(im.width) || v >= float(im.height)) continue;
      float fu = std::floor(u), fv = std::floor(v);
      int ix = int(fu), iy = int(fv);
      uint32_t fx = uint32_t((u - fu) * 255.0f + 0.5f), fy = uint32_t((v - fv) * 255.0f + 0.5f);
      uint32_t s = lerp(lerp(texel(ix, iy), texel(ix + 1, iy), fx),
                        lerp(texel(ix, iy + 1), texel(ix + 1, iy + 1), fx), fy);
      if (a255 != 255) s = raster::scalePixel(s, a255);
      if (s) target.row(y)[x] = raster::blendOver(s, target.row(y)[x]);
    }
  }
}

// Bilinear and whole-pixel draws, scaled, rotated, faded and cut by the box, over a
// background with every kind of pixel: the fast paths match the reference bit for bit.
TEST(Raster, DrawImageMatchesPixelByPixelReference) {
  std::mt19937 rng(7);
  auto pixel = [&](uint32_t a) {  // a random premultiplied colour of alpha a
    uint32_t c = rng();
    auto ch = [&](int s) { return ((c >> s) & 0xFF) * a / 255; };
    return a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
  };
  Image sprite(37, 23);
  const uint32_t solid = pixel(200);
  for (int y = 0; y < sprite.height; ++y) {
    for (int x = 0; x < sprite.width; ++x) {  // clear, opaque, mixed and one-colour columns
      sprite.row(y)[x] = x >= 30 ? solid : pixel(x < 5 ? 0 : x < 12 ? 255 : rng() & 0xFF);
    }
  }
  Image background(300, 60);
  for (uint32_t& p : background.pixels) p = pixel(rng() % 3 ? 255 : rng() & 0xFF);
  struct Case {
    Affine m;
    float alpha;
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {Affine::translate(3, 4), 1, 0, 0, 300, 60},
      {Affine::translate(-5, 40), 0.5f, 0, 0, 300, 60},
      {Affine::translate(250.25f, 7.75f), 1, 0, 0, 300, 60},
      {Affine::translate(10.5f, 3.5f) * Affine::scale(7.5f, 1.5f), 0.8f, 0, 0, 300, 60},
      {Affine::translate(40, 2) * Affine::rotate(0.4f) * Affine::scale(1.3f, 1.3f), 1, 0, 0, 300,
       60},
      {Affine::translate(20.3f, 10.6f) * Affine::scale(0.45f, 0.7f), 0.02f, 0, 0, 300, 60},
      {Affine::translate(1.5f, 1.5f) * Affine::scale(8, 2), 1, 13, 9, 290, 41},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Image got = background, want = background;
    raster::drawImage(got, sprite, c.m, c.alpha, c.x0, c.y0, c.x1, c.y1);
    // Whole-pixel offsets take the copy path: the bilinear formula with zero fractions.
    referenceDrawImage(want, sprite, c.m, c.alpha, c.x0, c.y0, c.x1, c.y1);
    ASSERT_EQ(got.pixels, want.pixels) << "case " << i;
  }
}

TEST(Raster, EmptyAndDegenerateInputsDrawNothing) {
  Canvas c;
  c.poly({{1, 1}, {5, 5}});               // too few points
  c.poly({{1, 1}, {20, 1}, {30, 1}});     // zero area
  c.rect(-10, -10, -2, -2);               // off screen
  c.rect(2, 2, 10, 10, 0);                // invisible
  c.poly({{NAN, 1}, {20, NAN}, {3, 9}});  // garbage
  EXPECT_LE(c.q.itemCount(), 2u);
  const Image& im = c.flush();
  for (uint32_t p : im.pixels) ASSERT_EQ(p, 0xFF000000u);
}

}  // namespace
}  // namespace korv
