// Pickup and shield art: buff icons, cores, the charge ring and the shield.
#include "game/render/pickups.h"

#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"
#include "game/balance/palette.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kPlate = 0x0A1018;

// A polyline of offsets from (x, y), scaled by s.
void offsetPath(Graphics& g, float x, float y, float s, std::initializer_list<Vec2> points) {
  bool first = true;
  g.beginPath();
  for (Vec2 p : points) {
    if (first)
      g.moveTo(x + p.x * s, y + p.y * s);
    else
      g.lineTo(x + p.x * s, y + p.y * s);
    first = false;
  }
  g.strokePath();
}

// A white V is stroked first and a slightly smaller coloured V over it. Width floors keep small
// icons visible: at scale 0.48, 2.4s is 1.15, raised to 1.5.
void ricochetIcon(Graphics& g, float x, float y, Rgb c, float s) {
  g.lineStyle(std::max(1.5f, 2.4f * s), kWhite, 0.95f);
  offsetPath(g, x, y, s, {{-6, 5}, {-1, -1}, {6, 5}});
  g.lineStyle(std::max(1.0f, 1.6f * s), c, 0.9f);
  offsetPath(g, x, y, s, {{-5.5f, 4.5f}, {-1, -0.5f}, {5.5f, 4.5f}});
  g.lineStyle(std::max(1.0f, 2 * s), kWhite, 0.85f);
  g.lineBetween(x - 5 * s, y - 5 * s, x + 5 * s, y - 5 * s);
  g.fillStyle(kWhite, 0.95f);
  g.fillCircle(x - 6 * s, y + 5 * s, 1.6f * s);
  g.fillCircle(x + 6 * s, y + 5 * s, 1.6f * s);
}

// Three rows 5s apart, each a dot ahead of a white dash with a coloured inner dash.
void firerateIcon(Graphics& g, float x, float y, Rgb c, float s) {
  for (float dy : {-5.0f, 0.0f, 5.0f}) {
    const float row = y + dy * s;
    g.fillStyle(kWhite, 0.95f);
    g.fillCircle(x + 2 * s, row, 2.2f * s);
    g.lineStyle(std::max(1.0f, 2 * s), kWhite, 0.85f);
    g.lineBetween(x - 6 * s, row, x - 1 * s, row);
    g.lineStyle(std::max(1.0f, 1.5f * s), c, 0.7f);
    g.lineBetween(x - 5.5f * s, row, x - 2 * s, row);
  }
}

void multishotIcon(Graphics& g, float x, float y, Rgb c, float s) {
  // Three rays fan out at -0.55, 0 and 0.55 rad. Each runs from 2s behind the centre to 7s ahead
  // and ends in a white dot.
  for (float a : {-0.55f, 0.0f, 0.55f}) {
    const float ca = std::cos(a), sa = std::sin(a);
    const float x0 = x - 2 * ca * s, y0 = y - 2 * sa * s;
    const float x1 = x + 7 * ca * s, y1 = y + 7 * sa * s;
    g.lineStyle(std::max(1.5f, 3.2f * s), kWhite, 0.95f);
    g.lineBetween(x0, y0, x1, y1);
    g.fillStyle(kWhite, 0.95f);
    g.fillCircle(x1, y1, 2.1f * s);
    g.lineStyle(std::max(1.0f, 1.8f * s), c, 0.85f);
    g.lineBetween(x0, y0, x1, y1);
  }
}

// The same path is drawn twice, 4s apart, white then coloured, giving a double chevron.
void chevronIcon(Graphics& g, float x, float y, Rgb c, float s) {
  const float w = std::max(1.5f, 2.4f * s);
  g.lineStyle(w, kWhite, 0.95f);
  offsetPath(g, x, y, s, {{-5, -4}, {2, 0}, {-5, 4}});
  g.lineStyle(w, c, 0.9f);
  offsetPath(g, x, y, s, {{-1, -4}, {6, 0}, {-1, 4}});
}

}  // namespace

// The match is exact, so "Firerate" or an empty kind falls through to ricochet.
Rgb coreColor(std::string_view kind, const CoreTable& table) {
  if (kind == "firerate") return table.colors.firerate;
  if (kind == "multishot") return table.colors.multishot;
  return table.colors.ricochet;
}

// A spawn time later than now counts as full life. Example: lifetime 10000 and age 2500 give 0.75.
// A NaN lifetime also returns 0.
double remainingLifeFraction(double spawnMs, double now, double lifetime) {
  if (!(lifetime > 0)) return 0;
  const double age = now - spawnMs;
  if (age <= 0) return 1;
  if (age >= lifetime) return 0;
  return 1 - age / lifetime;
}

void drawBuffIcon(Graphics& g, std::string_view kind, float x, float y, Rgb color, float scale) {
  if (kind == "ricochet")
    ricochetIcon(g, x, y, color, scale);
  else if (kind == "firerate")
    firerateIcon(g, x, y, color, scale);
  else if (kind == "multishot")
    multishotIcon(g, x, y, color, scale);
  else
    chevronIcon(g, x, y, color, scale);
}

void drawCore(Graphics& g, const CoreLook& core, double now) {
  const Rgb c = coreColor(core.kind);
  const float a = CORE.radius, x = core.x, y = core.y;
  // The (x + y) phase offset makes cores at different places pulse out of step; k ranges 0.2..0.9.
  const float k = static_cast<float>(0.55 + 0.35 * std::sin(now / 180 + (x + y) * 0.02));
  // With no spawn time, spawnMs becomes now, so the core shows full life.
  const float life =
      static_cast<float>(remainingLifeFraction(core.spawnMs.value_or(now), now, CORE.lifetimeMs));
  // A dark full ring is drawn at this radius, then the coloured progress stroke over it covers the
  // share of life left.
  const float ring = a + 11;

  g.fillStyle(c, 0.12f * k * (0.45f + 0.55f * life));
  fillHex(g, x, y, a + 14);
  g.fillStyle(c, 0.22f * k);
  fillHex(g, x, y, a + 8);
  g.fillStyle(c, 0.95f);
  fillHex(g, x, y, a);
  g.lineStyle(2, kWhite, 0.35f + 0.25f * k);
  strokeHex(g, x, y, a + 4 + 2 * k);
  g.fillStyle(kPlate, 0.82f);
  fillHex(g, x, y, 0.72f * a);
  g.lineStyle(1.5f, c, 0.75f);
  strokeHex(g, x, y, 0.72f * a);
  drawBuffIcon(g, core.kind, x, y, c, 1);
  g.lineStyle(3.5f, kPlate, 0.55f);
  strokeHex(g, x, y, ring);
  // Nearly spent cores skip the progress stroke and keep only the dark ring.
  if (life > 0.001f) {
    g.lineStyle(3, c, 0.55f + 0.4f * life);
    strokeHexProgress(g, x, y, ring, life);
  }
}

void drawSurgeCharge(Graphics& g, float x, float y, float radius, double charge, double timeMs) {
  const float t = static_cast<float>(std::clamp(charge, 0.0, 1.0));
  // The colour switches at half charge, and both alphas and the outer line width grow with t.
  const Rgb c = t < 0.5f ? COLORS.siphon : COLORS.siphonHot;
  // The radius never drops below 8, so a zero radius still draws a visible ring.
  const float r = std::max(8.0f, radius);
  g.fillStyle(c, 0.05f + 0.1f * t);
  fillHex(g, x, y, r);
  g.lineStyle(1.5f, c, 0.2f + 0.25f * t);
  strokeHex(g, x, y, 0.55f * r);
  g.lineStyle(2 + 2 * t, c, 0.4f + 0.45f * t);
  strokeHex(g, x, y, r);
  g.lineStyle(1, kWhite, 0.15f + 0.2f * t);
  strokeHex(g, x, y, r + 4);
  // Slowly turning spokes from the 0.9 corners in to 0.72 of the radius.
  g.lineStyle(2, c, 0.25f + 0.35f * t);
  // The corners at 0.9r turn by timeMs/6000 rad, one radian every 6 s. Each spoke is pulled toward
  // the centre by 0.72/0.9 = 0.8, so it ends at 0.72r.
  for (const Vec2& p : hexCorners(x, y, 0.9f * r, static_cast<float>(timeMs / 6000))) {
    const float k = 0.72f / 0.9f;
    g.lineBetween(p.x, p.y, x + (p.x - x) * k, y + (p.y - y) * k);
  }
}

// The radius is floored at 10. The pulse k runs 0.7..1.0, with |sin| repeating every 90π ≈ 283 ms.
void drawShield(Graphics& g, float x, float y, float radius, double timeMs) {
  const float r = std::max(10.0f, radius);
  const float k = static_cast<float>(0.85 + 0.15 * std::sin(timeMs / 90));
  g.fillStyle(kWhite, 0.1f * k);
  fillHex(g, x, y, r);
  g.lineStyle(3.5f, kWhite, 0.75f * k);
  strokeHex(g, x, y, r);
  g.lineStyle(1.5f, kWhite, 0.45f);
  strokeHex(g, x, y, 0.72f * r);
  g.lineStyle(1, kWhite, 0.25f);
  strokeHex(g, x, y, r + 5);
}

}  // namespace korv
