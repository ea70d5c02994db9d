// LayerCache: a cached layer draws the pixels its shapes give when rasterised directly at the
// snapped position and is rebuilt only when its look can change; ShiftedImage draws what a
// direct fractional image draw does; a repeated image draw counts towards the frame's static
// background.
#include "engine/render/layer_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/render/render_queue.h"
#include "engine/render/shapes.h"

namespace korv {
namespace {

constexpr int kW = 96, kH = 80;
constexpr Rgb kBackground = 0x102030;

// Thin strokes that share edges (as a hex grid's do), a translucent disc and a fill.
void record(ShapeRecorder& rec) {
  rec.lineStyle(1, 0x5070A0, 0.42f);
  for (int i = 0; i < 4; ++i) {
    const float x = 10.0f + 17.5f * float(i);
    rec.strokeTriangle({x, 10}, {x + 17.5f, 40}, {x - 4, 52.3f});
    rec.lineBetween({x, 10}, {x + 17.5f, 40});
  }
  rec.fillStyle(0xFF8040, 0.5f);
  rec.fillCircle(48, 30, 11.3f);
  rec.fillStyle(0x20FFA0, 1);
  rec.fillRect(60.25f, 50.5f, 9.5f, 6);
}

Image frame(const std::function<void(RenderQueue&)>& draw) {
  RenderQueue q;
  q.setThreadCount(1);
  q.begin(kW, kH, kBackground);
  draw(q);
  Image out;
  q.flush(out);
  return out;
}

int maxChannelDiff(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a.pixels[i] >> s) & 0xFF) -
                                       int((b.pixels[i] >> s) & 0xFF)));
  return worst;
}

TEST(LayerCache, DrawsTheDirectPixelsAtTheSnappedPosition) {
  struct Case {
    Affine world;  // built here (fractional phase), then moved by the offsets below
    float moveX, moveY;
    float snappedX, snappedY;  // where the direct drawing has to be for the same pixels
  };
  const Case cases[] = {
      {Affine::translate(0, 0), 0, 0, 0, 0},
      {Affine::translate(3.3f, 7.6f), 0, 0, 0, 0},        // a static layer: exact in place
      {Affine::translate(3.3f, 7.6f), 5, -2, 5, -2},      // whole pixels: exact
      {Affine::translate(3.3f, 7.6f), 0.4f, -0.45f, 0, 0},  // under half a pixel: stays
      {Affine::translate(3.3f, 7.6f), 6.6f, 1.6f, 7, 2},    // rounded to the nearest pixel
      {Affine::translate(-2.8f, 1.2f) * Affine::scale(1.5f, 1.5f), -3.2f, 4.7f, -3, 5},
  };
  for (const Case& c : cases) {
    ShapeRecorder rec;
    record(rec);
    LayerCache cache;
    Affine moved = c.world, snapped = c.world;
    moved.tx += c.moveX, moved.ty += c.moveY;
    snapped.tx += c.snappedX, snapped.ty += c.snappedY;
    Image built = frame([&](RenderQueue& q) { cache.submit(rec, q, c.world, 1); });
    Image cached = frame([&](RenderQueue& q) { cache.submit(rec, q, moved, 1); });
    Image direct = frame([&](RenderQueue& q) { rec.submit(q, snapped, 1); });
    EXPECT_EQ(cache.builds(), 1u);
    // Overlapping translucent strokes composite in another order, and points moved into
    // the image round differently under a scale: a level or two at most.
    EXPECT_LE(maxChannelDiff(cached, direct), 2) << c.world.tx << " " << c.moveX;
    EXPECT_NE(maxChannelDiff(built, frame([](RenderQueue&) {})), 0);
  }
}

TEST(LayerCache, RebuildsOnlyWhenTheLookCanChange) {
  ShapeRecorder rec;
  record(rec);
  LayerCache cache;
  auto draw = [&](const Affine& world) {
    frame([&](RenderQueue& q) { cache.submit(rec, q, world, 1); });
  };
  for (int i = 0; i < 10; ++i) draw(Affine::translate(0.37f * float(i), -0.21f * float(i)));
  EXPECT_EQ(cache.builds(), 1u);
  draw(Affine::scale(2, 2));
  EXPECT_EQ(cache.builds(), 2u);
  draw(Affine::rotate(0.3f));
  EXPECT_EQ(cache.builds(), 3u);
  rec.fillRect(1, 1, 4, 4);  // a new shape
  draw(Affine::rotate(0.3f));
  EXPECT_EQ(cache.builds(), 4u);
  cache.invalidate();
  draw(Affine::rotate(0.3f));
  EXPECT_EQ(cache.builds(), 5u);
}

TEST(LayerCache, AlphaFadesTheLayerAsAWhole) {
  ShapeRecorder rec;
  rec.fillStyle(0xFFFFFF, 1);
  rec.fillRect(10, 10, 20, 20);
  rec.fillRect(20, 20, 20, 20);  // overlaps the first: one layer, so no brighter overlap
  LayerCache cache;
  Image out = frame([&](RenderQueue& q) { cache.submit(rec, q, {}, 0.5f); });
  EXPECT_EQ(out.at(15, 15), out.at(25, 25));
  EXPECT_EQ(out.at(15, 15), out.at(35, 35));
  EXPECT_NE(out.at(15, 15), out.at(5, 5));
}

TEST(LayerCache, TooLargeOrEmptyLayersDrawShapeByShape) {
  ShapeRecorder rec;
  LayerCache cache;
  frame([&](RenderQueue& q) { cache.submit(rec, q, {}, 1); });
  EXPECT_EQ(cache.builds(), 0u);
  rec.fillStyle(0xFFFFFF, 1);
  rec.fillRect(0, 0, 20000, 20000);
  Image out = frame([&](RenderQueue& q) { cache.submit(rec, q, {}, 1); });
  EXPECT_EQ(cache.builds(), 0u);
  EXPECT_EQ(out.at(kW - 1, kH - 1), 0xFFFFFFFFu);
}

TEST(ShiftedImage, DrawsTheDirectPixelsAndResamplesOncePerSteadyPhase) {
  Image glyphs(23, 11, 0);
  for (int y = 0; y < glyphs.height; ++y)
    for (int x = 0; x < glyphs.width; ++x)
      if ((x * 7 + y * 3) % 5 < 2) glyphs.pixels[size_t(y) * glyphs.width + x] = 0xC0A08060u;
  const Affine places[] = {Affine::translate(10.5f, 20.25f), Affine::translate(-3.7f, 61.9f),
                           Affine::translate(80.3f, 4)};
  for (const Affine& m : places) {
    for (float alpha : {1.0f, 0.6f}) {
      ShiftedImage shifted;
      Image direct = frame([&](RenderQueue& q) { q.drawImage(glyphs, m, alpha); });
      for (int i = 0; i < 3; ++i) {
        Image out = frame([&](RenderQueue& q) { shifted.draw(q, glyphs, m, alpha); });
        EXPECT_LE(maxChannelDiff(out, direct), 1) << m.tx << " " << alpha << " draw " << i;
        EXPECT_EQ(shifted.builds(), i == 0 ? 0u : 1u);  // kept from the second draw on
      }
      glyphs.touch();  // new content at the same place: resampled again once it stays
      for (int i = 0; i < 2; ++i) frame([&](RenderQueue& q) { shifted.draw(q, glyphs, m, alpha); });
      EXPECT_EQ(shifted.builds(), 2u);
    }
  }
  ShiftedImage moving;  // a new phase every draw, or a whole-pixel place: never resampled
  for (int i = 0; i < 4; ++i) {
    frame([&](RenderQueue& q) { moving.draw(q, glyphs, Affine::translate(0.3f * float(i), 5), 1); });
    frame([&](RenderQueue& q) { moving.draw(q, glyphs, Affine::translate(3, 5), 1); });
  }
  EXPECT_EQ(moving.builds(), 0u);
}

TEST(RenderQueueImages, ARepeatedImageDrawIsPartOfTheStaticBackground) {
  Image layer(20, 20, 0x80402010u), other(20, 20, 0x80402010u);
  struct Step {
    const char* what;
    std::function<void(RenderQueue&)> draw;
    size_t unchanged;  // of the two commands, after the first frame drew image + fill
  };
  auto fill = [](RenderQueue& q) {
    const Vec2 pts[4] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
    const uint32_t end = 4;
    q.fillPolygons(pts, std::span(&end, 1), 0xFFFFFF, 1);
  };
  const Step steps[] = {
      {"same", [&](RenderQueue& q) { q.drawImage(layer, Affine::translate(3, 4), 1); }, 2},
      {"moved", [&](RenderQueue& q) { q.drawImage(layer, Affine::translate(4, 4), 1); }, 0},
      {"faded", [&](RenderQueue& q) { q.drawImage(layer, Affine::translate(3, 4), 0.5f); }, 0},
      {"another image", [&](RenderQueue& q) { q.drawImage(other, Affine::translate(3, 4), 1); },
       0},
      {"changed pixels",
       [&](RenderQueue& q) {
         layer.touch();
         q.drawImage(layer, Affine::translate(3, 4), 1);
       },
       0},
  };
  for (const Step& s : steps) {
    RenderQueue q;
    q.setThreadCount(1);
    Image out;
    q.begin(40, 40, 0);
    q.drawImage(layer, Affine::translate(3, 4), 1);
    fill(q);
    q.flush(out);
    q.begin(40, 40, 0);
    s.draw(q);
    fill(q);
    EXPECT_EQ(q.unchangedPrefix(), s.unchanged) << s.what;
    q.flush(out);
    Image again;  // a third frame, from the snapshot when the second made one
    q.begin(40, 40, 0);
    s.draw(q);
    fill(q);
    q.flush(again);
    // A frame that starts from the snapshot shows the same as one drawn from scratch.
    RenderQueue fresh;
    fresh.setThreadCount(1);
    fresh.begin(40, 40, 0);
    s.draw(fresh);
    fill(fresh);
    Image expected;
    fresh.flush(expected);
    EXPECT_EQ(again.pixels, expected.pixels) << s.what;
  }
}

}  // namespace
}  // namespace korv
