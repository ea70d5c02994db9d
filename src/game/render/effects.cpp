// Effect art: focus ring, hex trail, burst.
#include "game/render/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"

namespace korv {

// Fill goes down before both edges so the strokes lie on top, and the thin white edge at 0.82 of
// the radius sits inside the styled one.
void drawFocusHex(Graphics& g, float x, float y, float radius) {
  g.clear();
  g.fillStyle(FOCUS_HEX.fill, FOCUS_HEX.fillAlpha);
  fillHex(g, x, y, radius);
  g.lineStyle(FOCUS_HEX.lineWidth, FOCUS_HEX.stroke, FOCUS_HEX.strokeAlpha);
  strokeHex(g, x, y, radius);
  g.lineStyle(1, 0xFFFFFF, 0.22f);
  strokeHex(g, x, y, 0.82f * radius);
}

void drawHexTrail(Graphics& g, const std::vector<TrailCell>& cells, float hexSize, double timeMs) {
  g.clear();
  if (cells.empty()) return;
  // k pulses between 0.92 and 1.0, and |sin(t/400)| repeats every 400π ≈ 1257 ms.
  const float k = static_cast<float>(0.92 + 0.08 * std::fabs(std::sin(timeMs / 400.0)));
  for (const TrailCell& c : cells) {
    const float life = std::clamp(static_cast<float>(c.life), 0.0f, 1.0f);
    // Written as a negated comparison so a NaN life is skipped as well as 0.
    if (!(life > 0)) continue;
    // Uses the raw life, so a life of 0.999 or more counts as held even with no hold time.
    // Example: a held cell at life 0.5 with k 1 fills at alpha 0.0275.
    const bool held = c.holdMs > 0 || c.life >= 0.999;
    const Vec2 p = hexToPixel(c.q, c.r, hexSize);
    g.fillStyle(HEX.activateFill, (held ? 0.055f : 0.02f) * life * k);
    fillHex(g, p.x, p.y, 0.9f * hexSize);
    g.lineStyle(1, HEX.activateStroke, (held ? 0.2f : 0.08f) * life * k);
    strokeHex(g, p.x, p.y, 0.9f * hexSize);
  }
}

// Unlike the other routines this does not clear g, so bursts add to what is already drawn. The
// ring radius grows from 8 at life 1 to 36 at life 0.
void drawBurst(Graphics& g, float x, float y, Rgb color, float life) {
  const float grow = 1 - life;
  const float rho = 8 + 28 * grow;
  g.lineStyle(3, color, 0.85f * life);
  g.strokeCircle(x, y, rho);
  g.lineStyle(1.5f, 0xFFFFFF, 0.45f * life);
  g.strokeCircle(x, y, 0.72f * rho);
  g.lineStyle(2, color, 0.5f * life);
  for (int k = 0; k < 6; ++k) {
    // Six spokes 60° apart, turned by `grow` radians so they rotate as life falls; each runs from
    // 0.35 to 0.95 of rho.
    const float a = k / 6.0f * 2 * kPi + grow;
    const float cx = std::cos(a), sy = std::sin(a);
    g.lineBetween(x + cx * 0.35f * rho, y + sy * 0.35f * rho, x + cx * 0.95f * rho,
                  y + sy * 0.95f * rho);
  }
}

}  // namespace korv
