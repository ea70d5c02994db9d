// Shot art and shot-style colours.
#include "game/render/shots.h"

#include <array>
#include <cmath>

#include "engine/display/graphics.h"
#include "game/balance/palette.h"

namespace korv {

namespace {

// One table row ties a style to its data key, its four shot colours and the ship's gun accent.
struct StyleRow {
  ShotStyle style;
  std::string_view key;
  ProjectileColors colors;
  Rgb gunAccent;
};

// The array size must equal the number of rows. Lookups scan the rows in order, so the first row
// also serves as the fallback.
constexpr std::array<StyleRow, 9> kStyles{{
    {ShotStyle::Normal,
     "normal",
     {COLORS.projectileGlow, COLORS.projectile, COLORS.projectileHot, COLORS.projectileCore},
     COLORS.gunEdge},
    {ShotStyle::Rate,
     "rate",
     {COLORS.projectileRateGlow, COLORS.projectileRate, COLORS.projectileRateHot,
      COLORS.projectileRateCore},
     COLORS.projectileRateHot},
    {ShotStyle::Tri,
     "tri",
     {COLORS.projectileTriGlow, COLORS.projectileTri, COLORS.projectileTriHot,
      COLORS.projectileTriCore},
     COLORS.projectileTriHot},
    {ShotStyle::Bounce,
     "bounce",
     {COLORS.projectileBounceGlow, COLORS.projectileBounce, COLORS.projectileBounceHot,
      COLORS.projectileBounceCore},
     COLORS.projectileBounceHot},
    {ShotStyle::Combo,
     "combo",
     {COLORS.projectileComboGlow, COLORS.projectileCombo, COLORS.projectileComboHot,
      COLORS.projectileComboCore},
     COLORS.projectileComboHot},
    {ShotStyle::BounceRate,
     "bounceRate",
     {COLORS.projectileBounceRateGlow, COLORS.projectileBounceRate, COLORS.projectileBounceRateHot,
      COLORS.projectileBounceRateCore},
     COLORS.projectileBounceRateHot},
    {ShotStyle::BounceTri,
     "bounceTri",
     {COLORS.projectileBounceTriGlow, COLORS.projectileBounceTri, COLORS.projectileBounceTriHot,
      COLORS.projectileBounceTriCore},
     COLORS.projectileBounceTriHot},
    {ShotStyle::Ultimate,
     "ultimate",
     {COLORS.projectileUltimateGlow, COLORS.projectileUltimate, COLORS.projectileUltimateHot,
      COLORS.projectileUltimateCore},
     COLORS.projectileUltimateHot},
    // The heavy shot has its own art; as a look for the ship it counts as normal.
    {ShotStyle::Bfg,
     "bfg",
     {COLORS.projectileGlow, COLORS.projectile, COLORS.projectileHot, COLORS.projectileCore},
     COLORS.gunEdge},
}};

// A style value with no row, such as one cast from an out-of-range byte, gets the Normal row.
const StyleRow& rowOf(ShotStyle style) {
  for (const StyleRow& r : kStyles)
    if (r.style == style) return r;
  return kStyles[0];
}

}  // namespace

std::string_view shotStyleKey(ShotStyle style) {
  return rowOf(style).key;
}

// Matching is exact and case-sensitive, so "BounceRate" or an empty key gives Normal.
ShotStyle shotStyleFromKey(std::string_view key) {
  for (const StyleRow& r : kStyles)
    if (r.key == key) return r.style;
  return ShotStyle::Normal;
}

ProjectileColors projectileColors(ShotStyle style) {
  return rowOf(style).colors;
}

// Bfg's row reuses gunEdge, so the heavy shot leaves the gun looking normal.
Rgb gunAccentColor(ShotStyle style) {
  return rowOf(style).gunAccent;
}

void drawProjectile(Graphics& g, const ShotLook& shot) {
  // The heavy shot is sent off before any colours are looked up, since it uses its own palette.
  if (shot.style == ShotStyle::Bfg) {
    drawBfgProjectile(g, shot);
    return;
  }
  const ProjectileColors c = projectileColors(shot.style);
  // Only the direction of the velocity matters. A zero velocity gives atan2(0, 0) = 0, so the shot
  // points along +x.
  const float ang = std::atan2(shot.vy, shot.vx);
  const Vec2 d{std::cos(ang), std::sin(ang)};
  const Vec2 at{shot.x, shot.y};
  // The trail runs from 18 px behind the centre to 4 px ahead. The hot streak starts 4 px ahead of
  // the tail, so it covers 14 px behind to 4 px ahead.
  const Vec2 tail = at - d * 18, head = at + d * 4, streak = tail + d * 4;
  const float pr = PLAYER.projectileRadius;

  // Drawn wide to narrow: halo, glow trail, beam, hot streak, then disc and core on top.
  g.fillStyle(c.glow, 0.22f);
  g.fillCircle(at.x, at.y, 3.4f * pr);
  g.lineStyle(7, c.glow, 0.35f);
  g.lineBetween(tail.x, tail.y, head.x, head.y);
  g.lineStyle(4, c.beam, 0.85f);
  g.lineBetween(tail.x, tail.y, head.x, head.y);
  g.lineStyle(2, c.hot, 0.95f);
  g.lineBetween(streak.x, streak.y, head.x, head.y);
  g.fillStyle(c.beam, 1);
  g.fillCircle(at.x, at.y, pr);
  g.fillStyle(c.core, 1);
  g.fillCircle(at.x, at.y, 0.4f * pr);
}

void drawBfgProjectile(Graphics& g, const ShotLook& shot) {
  // A radius of 0 or less falls back to the balance radius.
  const float n = shot.radius > 0 ? shot.radius : BFG.projectileRadius;
  // k pulses 0.82..1.0 as life runs down, with |sin| repeating every 45π ≈ 141 ms.
  const float k = static_cast<float>(0.82 + 0.18 * std::fabs(std::sin(shot.life / 45.0)));
  const float x = shot.x, y = shot.y;
  g.fillStyle(COLORS.projectileBfgGlow, 0.18f * k);
  g.fillCircle(x, y, 2.8f * n);
  g.fillStyle(COLORS.projectileBfgGlow, 0.32f * k);
  g.fillCircle(x, y, 1.75f * n);
  g.fillStyle(COLORS.projectileBfg, 0.95f);
  g.fillCircle(x, y, n);
  g.fillStyle(COLORS.projectileBfgHot, 0.85f);
  g.fillCircle(x, y, 0.72f * n);
  g.fillStyle(COLORS.projectileBfgCore, 1);
  g.fillCircle(x, y, 0.34f * n);
  g.lineStyle(2, COLORS.projectileBfgHot, 0.75f);
  g.strokeCircle(x, y, n);
}

}  // namespace korv
