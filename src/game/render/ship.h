// Ship art: the hex hull with its glow and gun dart, coloured by health, buffs and repair,
// blinking and throbbing; and the console's car look.
#pragma once
#include "engine/core/math.h"
#include "game/balance/balance.h"
#include "game/render/shots.h"

namespace korv {

class Graphics;

/// Colours of the car look.
struct CarColors {
  Rgb body = 0xCC1A1A;
  Rgb bodyDark = 0x8A1010;
  Rgb trim = 0xFF6666;
  Rgb glass = 0x1E2830;
  Rgb wheel = 0x141414;
  Rgb hub = 0x666666;
  Rgb headlight = 0xFFEB99;
};
inline constexpr CarColors CAR_COLORS{};

/// What the ship routine reads; the play scene fills it each frame.
struct ShipLook {
  float x = 0, y = 0;        ///< px, centre
  float aimAngle = 0;        ///< rad
  bool dim = false;          ///< blink phase while invulnerable
  bool gunDisabled = false;  ///< gun off after a repair
  ShotStyle style = ShotStyle::Normal;
  int hp = PLAYER.hp;
  double timeMs = 0;  ///< run time, drives the throb
  bool car = false;   ///< console car mode
};

/// Hull and glow colours of a ship look (repair, then health, then the ultimate buff).
struct ShipColors {
  Rgb hull = 0;
  Rgb glow = 0;
};
ShipColors shipColors(const ShipLook& ship);
/// Overall opacity: 0.4 dimmed, and a throb at 1 hit point unless the gun is off.
float shipOpacity(const ShipLook& ship);

void drawPlayerShip(Graphics& g, const ShipLook& ship);
/// The car look; x forward along `angle`.
void drawCar(Graphics& g, float x, float y, float angle, bool dim, double timeMs);

}  // namespace korv
