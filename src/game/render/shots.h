// Shot art: the colours of each shot style, the gun accent of the ship, the normal shot and
// the heavy (BFG) shot.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Graphics;

/// Look of a shot (and of the ship's gun), chosen from the buffs in force.
enum class ShotStyle : uint8_t {
  Normal,      ///< no buff
  Rate,        ///< fire rate
  Tri,         ///< multishot
  Bounce,      ///< ricochet
  Combo,       ///< fire rate + multishot
  BounceRate,  ///< ricochet + fire rate
  BounceTri,   ///< ricochet + multishot
  Ultimate,    ///< all three
  Bfg,         ///< the heavy shot
};

/// Style key as written in the data ("normal", "bounceRate", "bfg", ...).
std::string_view shotStyleKey(ShotStyle style);
/// The style of a key; Normal for an unknown key.
ShotStyle shotStyleFromKey(std::string_view key);

/// The four colours of a shot style.
struct ProjectileColors {
  Rgb glow = 0;  ///< halo and wide trail
  Rgb beam = 0;  ///< trail line and disc
  Rgb hot = 0;   ///< bright inner streak
  Rgb core = 0;  ///< centre dot
};

/// Colours of a style; styles outside the buff table (the heavy shot) get the normal row.
ProjectileColors projectileColors(ShotStyle style);
/// Gun outline and tip colour of the ship under a style; `gunEdge` outside the table.
Rgb gunAccentColor(ShotStyle style);

/// What the shot routines read of a shot.
struct ShotLook {
  float x = 0, y = 0;    ///< px, centre
  float vx = 0, vy = 0;  ///< px/s, only the direction is used
  ShotStyle style = ShotStyle::Normal;
  float radius = BFG.projectileRadius;  ///< px, heavy shot only
  double life = 0;                      ///< ms left, heavy shot only (drives its pulse)
};

/// A streaked disc along the velocity; heavy shots go to drawBfgProjectile.
void drawProjectile(Graphics& g, const ShotLook& shot);
/// The heavy shot: stacked green discs pulsing with the remaining life.
void drawBfgProjectile(Graphics& g, const ShotLook& shot);

}  // namespace korv
