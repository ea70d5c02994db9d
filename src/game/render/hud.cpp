// HUD art: pips, buff rows, bars and colour blending.
#include "game/render/hud.h"

#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "game/render/pickups.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

constexpr Rgb kTrack = 0x1A1420;
constexpr float kTrackAlpha = 0.85f;
constexpr Rgb kWhite = 0xFFFFFF;

}  // namespace

// Each channel is taken by shifting 16, 8 and 0, blended and rounded. Example: 0x000000 to
// 0x0000FF at t 0.5 gives blue 127.5, rounded to 128, so 0x000080. Results stay within 0..255, so
// they never spill into the next channel.
Rgb lerpColor(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  Rgb out = 0;
  for (int shift : {16, 8, 0}) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<Rgb>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

void drawHpPip(Graphics& g, float x, float y, bool filled, float flash) {
  const float f = std::clamp(flash, 0.0f, 1.0f);
  // Two glow hexes grow with the flash. At f 1 the glow is 14, so the outer hex has radius 22 and
  // the white one 14.3.
  if (f > 0) {
    const float glow = 4 + 10 * f;
    g.fillStyle(COLORS.repair, 0.35f * f);
    fillHex(g, x, y, 8 + glow);
    g.fillStyle(kWhite, 0.55f * f);
    fillHex(g, x, y, 8 + 0.45f * glow);
  }
  Rgb body = filled ? COLORS.danger : COLORS.dangerDim;
  // Any flash replaces the filled or dim colour with the danger-to-repair blend, even on an empty
  // pip.
  if (f > 0) body = lerpColor(COLORS.danger, COLORS.repair, f);
  g.fillStyle(body, filled ? std::min(1.0f, 0.95f + 0.05f * f) : 0.55f);
  fillHex(g, x, y, 8 + 3 * f);
  // The pink outline and the small highlight show only on a filled or flashing pip.
  if (filled || f > 0)
    g.lineStyle(2, 0xFFA0B0, filled ? 0.8f : 0.4f);
  else
    g.lineStyle(2, 0x2A2A38, 0.4f);
  strokeHex(g, x, y, 8 + 3 * f);
  if (filled || f > 0) {
    g.fillStyle(kWhite, 0.35f + 0.45f * f);
    fillHex(g, x - 1.5f, y - 1.5f, 2.2f + 0.8f * f);
  }
}

// The plate at 5.04 is 0.72 of the 7 px badge. The track is 106 px wide from x + 18, and the fill
// is inset 2 px, so it tops out at 102 px.
void drawBuffBar(Graphics& g, float x, float y, std::string_view kind, float progress) {
  const Rgb a = coreColor(kind);
  g.fillStyle(a, 0.95f);
  fillHex(g, x + 7, y, 7);
  g.fillStyle(0x0A1018, 0.88f);
  fillHex(g, x + 7, y, 5.04f);
  g.lineStyle(1.2f, a, 0.8f);
  strokeHex(g, x + 7, y, 5.04f);
  drawBuffIcon(g, kind, x + 7, y, a, 0.48f);
  g.fillStyle(kTrack, kTrackAlpha);
  g.fillRoundedRect(x + 18, y - 4, 106, 8, 3);
  const float p = std::clamp(progress, 0.0f, 1.0f);
  if (p > 0) {
    g.fillStyle(a, 0.95f);
    g.fillRoundedRect(x + 20, y - 2, 102 * p, 5, 2);
  }
}

void drawHudBar(Graphics& g, float x, float y, double fraction, Rgb color, float alpha) {
  g.fillStyle(kTrack, kTrackAlpha);
  g.fillRoundedRect(x, y, 124, 8, 3);
  // The 120 px fill is inset 2 px in the 124 px track, leaving 2 px each side. Example: fraction
  // 0.25 gives 30 px.
  const float w = 120 * static_cast<float>(std::clamp(fraction, 0.0, 1.0));
  // An empty or negative fraction draws only the track.
  if (w > 0) {
    g.fillStyle(color, alpha);
    g.fillRoundedRect(x + 2, y + 2, w, 4, 2);
  }
}

void drawWallStockHex(Graphics& g, float x, float y) {
  g.fillStyle(WALL.fill, 0.95f);
  fillHex(g, x, y, 7);
  g.lineStyle(1.5f, WALL.stroke, 0.9f);
  strokeHex(g, x, y, 7);
}

}  // namespace korv
