// Ship art.
#include "game/render/ship.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/display/graphics.h"
#include "game/balance/palette.h"
#include "game/utils/hex.h"

namespace korv {

// The order of the tests sets the priority. Repair wins even at 1 hp, and hp 0 or below takes the
// 1 hp colours. The ultimate colours show only at 3 hp or more, so hp 2 with Ultimate still gets
// the hp-2 colours.
ShipColors shipColors(const ShipLook& ship) {
  if (ship.gunDisabled) return {COLORS.repair, COLORS.repairGlow};
  if (ship.hp <= 1) return {COLORS.shipHp1, COLORS.shipHp1Glow};
  if (ship.hp == 2) return {COLORS.shipHp2, COLORS.shipHp2Glow};
  if (ship.style == ShotStyle::Ultimate) return {COLORS.shipUltimate, COLORS.shipUltimateGlow};
  return {COLORS.player, COLORS.playerGlow};
}

float shipOpacity(const ShipLook& ship) {
  if (ship.hp <= 1 && !ship.gunDisabled) {
    // e runs 0.45..1.0 and repeats every 90π ≈ 283 ms. While dimmed the result is min(0.4, 0.55e),
    // so it stays between about 0.25 and 0.4.
    const float e = static_cast<float>(0.45 + 0.55 * std::fabs(std::sin(ship.timeMs / 90.0)));
    return ship.dim ? std::min(0.4f, 0.55f * e) : e;
  }
  return ship.dim ? 0.4f : 1.0f;
}

namespace {

// The dart tip sits radius + 9 along the aim. The back corners sit at 0.58 radius, 2.45 rad (about
// 140°) to either side of the aim.
void drawGun(Graphics& g, const ShipLook& ship, float radius, float a) {
  const float th = ship.aimAngle;
  auto along = [&](float dist, float ang) {
    return Vec2{ship.x + dist * std::cos(ang), ship.y + dist * std::sin(ang)};
  };
  const Vec2 tip = along(radius + 9, th);
  const Vec2 left = along(0.58f * radius, th + 2.45f);
  const Vec2 right = along(0.58f * radius, th - 2.45f);
  // A disabled gun is drawn as a dark dart and returns early, so there is no accent colour and no
  // tip dot.
  if (ship.gunDisabled) {
    g.fillStyle(0x14241C, 0.75f * a);
    g.fillTriangle(tip.x, tip.y, left.x, left.y, right.x, right.y);
    g.lineStyle(2, 0x3D5A48, 0.45f * a);
    g.strokeTriangle(tip.x, tip.y, left.x, left.y, right.x, right.y);
    return;
  }
  const Rgb accent = gunAccentColor(ship.style);
  g.fillStyle(COLORS.gun, a);
  g.fillTriangle(tip.x, tip.y, left.x, left.y, right.x, right.y);
  g.lineStyle(2, accent, a);
  g.strokeTriangle(tip.x, tip.y, left.x, left.y, right.x, right.y);
  g.fillStyle(accent, 0.9f * a);
  g.fillCircle(tip.x, tip.y, 2.2f);
}

}  // namespace

void drawPlayerShip(Graphics& g, const ShipLook& ship) {
  // Car mode returns before the hull colours and opacity are worked out; the car handles its own
  // dimming.
  if (ship.car) {
    drawCar(g, ship.x, ship.y, ship.aimAngle, ship.dim, ship.timeMs);
    return;
  }
  const ShipColors c = shipColors(ship);
  const float a = shipOpacity(ship);
  const float r = PLAYER.radius;
  const float rot = ship.aimAngle;

  // The layers go outer glow at r + 10, inner glow at r + 5, hull, an offset core highlight, white
  // edge, then the gun on top. Every hex turns with the aim angle.
  g.fillStyle(c.glow, 0.18f * a);
  fillHex(g, ship.x, ship.y, r + 10, rot);
  g.fillStyle(c.glow, 0.28f * a);
  fillHex(g, ship.x, ship.y, r + 5, rot);
  g.fillStyle(c.hull, a);
  fillHex(g, ship.x, ship.y, r, rot);
  g.fillStyle(COLORS.playerCore, 0.35f * a);
  fillHex(g, ship.x - 2, ship.y - 2, 0.32f * r, rot);
  g.lineStyle(2, 0xFFFFFF, 0.75f * a);
  strokeHex(g, ship.x, ship.y, r, rot);

  drawGun(g, ship, r, a);
}

void drawCar(Graphics& g, float x, float y, float angle, bool dim, double timeMs) {
  // Dimming uses 0.45 here, against the hull's 0.4. u pulses the red glow between 0.9 and 1.0
  // every 220π ≈ 691 ms.
  const float o = dim ? 0.45f : 1.0f;
  const float u = static_cast<float>(0.9 + 0.1 * std::fabs(std::sin(timeMs / 220.0)));
  const float cs = std::cos(angle), sn = std::sin(angle);
  // Car frame: x forward, y to the right of forward.
  auto P = [&](float lx, float ly) { return Vec2{x + lx * cs - ly * sn, y + lx * sn + ly * cs}; };
  auto tri = [&](Vec2 p, Vec2 q, Vec2 s) { g.fillTriangle(p.x, p.y, q.x, q.y, s.x, s.y); };

  g.fillStyle(0xFF3333, 0.14f * o * u);
  g.fillCircle(x, y, 20);

  const Vec2 nose = P(18, 0), shL = P(10, -7), shR = P(10, 7);
  const Vec2 rearL = P(-14, -8), rearR = P(-14, 8), tail = P(-16, 0);

  // A darker triangle from nose to rear lies under the body pieces, so its edges show around them.
  g.fillStyle(CAR_COLORS.bodyDark, 0.85f * o);
  tri(nose, rearL, rearR);
  g.fillStyle(CAR_COLORS.body, o);
  tri(nose, shL, shR);
  tri(shL, shR, rearL);
  tri(shR, rearL, rearR);
  tri(tail, rearL, rearR);

  g.fillStyle(CAR_COLORS.glass, 0.92f * o);
  const Vec2 w0 = P(4, -5), w1 = P(4, 5), w2 = P(-3, 4), w3 = P(-3, -4);
  tri(w0, w1, w2);
  tri(w0, w2, w3);

  // Wheels sit 7 px ahead and behind the centre and 9 px to each side.
  constexpr std::array<Vec2, 4> kWheels{{{-7, -9}, {-7, 9}, {7, -9}, {7, 9}}};
  for (Vec2 w : kWheels) {
    const Vec2 p = P(w.x, w.y);
    g.fillStyle(CAR_COLORS.wheel, o);
    g.fillCircle(p.x, p.y, 3.5f);
    g.fillStyle(CAR_COLORS.hub, o);
    g.fillCircle(p.x, p.y, 1.5f);
  }
  g.fillStyle(CAR_COLORS.headlight, o);
  for (float side : {-4.0f, 4.0f}) {
    const Vec2 p = P(16, side);
    g.fillCircle(p.x, p.y, 2);
  }

  // The trim outlines the nose triangle and the tail wedge only.
  g.lineStyle(1.5f, CAR_COLORS.trim, 0.7f * o);
  g.strokeTriangle(nose.x, nose.y, shL.x, shL.y, shR.x, shR.y);
  g.lineBetween(rearL.x, rearL.y, tail.x, tail.y);
  g.lineBetween(tail.x, tail.y, rearR.x, rearR.y);
}

}  // namespace korv
