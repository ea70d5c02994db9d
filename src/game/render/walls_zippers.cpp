// Floor art of walls and zipper hexes.
#include "game/render/walls_zippers.h"

#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"

namespace korv {

void drawWallHex(Graphics& g, int q, int r, float size, float life) {
  // Life is clamped, so out-of-range values draw as fully spent or fully fresh.
  const float s = std::clamp(life, 0.0f, 1.0f);
  const Vec2 c = hexToPixel(q, r, size);
  g.fillStyle(WALL.fill, 0.72f + 0.2f * s);
  fillHex(g, c.x, c.y, 0.96f * size);
  // The top face is smaller and offset by (-1, -2), which gives the raised look.
  g.fillStyle(WALL.fillTop, 0.35f + 0.2f * s);  // raised top face
  fillHex(g, c.x - 1, c.y - 2, 0.62f * size);
  g.lineStyle(2.5f, WALL.stroke, WALL.strokeAlpha * (0.55f + 0.45f * s));
  strokeHex(g, c.x, c.y, 0.96f * size);
  g.lineStyle(1, 0xFFFFFF, 0.15f + 0.1f * s);
  strokeHex(g, c.x, c.y, 0.72f * size);
  g.lineStyle(2, WALL.stroke, 0.35f + 0.45f * s);
  // The outer progress ring at 1.08 size shows how much life is left.
  strokeHexProgress(g, c.x, c.y, 1.08f * size, s);
}

float zipperPopScale(double ageMs, const ZipperTable& zipper) {
  // A popMs of 0 or less skips the pop, and the hex shows at full size at once.
  const double p = zipper.popMs > 0 ? std::clamp(ageMs / zipper.popMs, 0.0, 1.0) : 1.0;
  if (p >= 1) return 1;
  const double t = p - 1;
  // The curve starts at 0 (p 0, t -1: 1 - 2.70158 + 1.70158) and overshoots before settling. At p
  // 0.5 it gives about 1.088.
  return static_cast<float>(1 + 2.70158 * t * t * t + 1.70158 * t * t);
}

void drawZipper(Graphics& g, HexCoord cell, double ageMs, float size, double timeMs) {
  const Vec2 c = hexToPixel(cell.q, cell.r, size);
  const float e = zipperPopScale(ageMs);
  // The scale is floored at 0.05, so a just-spawned zipper is still a tiny hex rather than
  // nothing.
  const float u = 0.92f * size * std::max(0.05f, e);
  const float d = static_cast<float>(0.85 + 0.15 * std::sin(timeMs / 110));
  // f fades linearly to 0 at the lifetime and stays 0 after, hiding the whole zipper.
  const float f = static_cast<float>(std::max(0.0, 1 - ageMs / ZIPPER.lifetimeMs));

  g.fillStyle(ZIPPER.color, (0.12f + 0.1f * d) * f);
  fillHex(g, c.x, c.y, u);
  g.lineStyle(2.5f, ZIPPER.stroke, (0.55f + 0.25f * d) * f);
  strokeHex(g, c.x, c.y, u);
  g.lineStyle(1.5f, ZIPPER.colorHot, 0.7f * f * d);
  strokeHex(g, c.x, c.y, 0.62f * u);

  // The teeth: a zig-zag row of short strokes, each wobbling on its own phase.
  g.lineStyle(2, ZIPPER.colorHot, 0.75f * f);
  for (int i = 0; i < 5; ++i) {
    // The five teeth span 1.2u, centred from -0.48u to +0.48u. Their tilt alternates between
    // ±0.22u, and each wobbles 1.5 px on phase i.
    const float h = ((i + 0.5f) / 5 - 0.5f) * 1.2f * u;
    const float w = static_cast<float>(1.5 * std::sin(timeMs / 160 + i));
    const float s = (i % 2 == 0 ? 0.22f : -0.22f) * u;
    g.lineBetween(c.x + h - 3, c.y + w - s, c.x + h + 3, c.y + w + s);
  }
  g.fillStyle(0xFFFFFF, 0.55f * f * d);
  g.fillCircle(c.x, c.y, 2.4f * e);
}

}  // namespace korv
