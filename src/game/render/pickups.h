// Pickup and shield art: the buff icons (also used by the HUD), the core pickup, the
// shield's charge ring and the deployed shield.
#pragma once
#include <optional>
#include <string_view>

#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Graphics;

/// Colour of a core kind ("ricochet", "firerate", "multishot"); ricochet's for any other.
Rgb coreColor(std::string_view kind, const CoreTable& table = CORE);

/// Share of a lifetime still left, 0..1; 0 when the lifetime is not above 0.
double remainingLifeFraction(double spawnMs, double now, double lifetime = CORE.lifetimeMs);

/// The icon of a buff kind around (x, y); lengths times `scale`, line widths with floors.
/// Unknown kinds get a double chevron.
void drawBuffIcon(Graphics& g, std::string_view kind, float x, float y, Rgb color, float scale = 1);

/// What the core routine reads.
struct CoreLook {
  float x = 0, y = 0;             ///< px
  std::string_view kind;          ///< core kind key
  std::optional<double> spawnMs;  ///< run ms of the drop; `now` when missing
};

/// A core pickup: pulsing glow, body, icon and a ring that empties over its life.
void drawCore(Graphics& g, const CoreLook& core, double now);

/// The shield's charge ring; `charge` 0..1, cyan below half and magenta from half.
void drawSurgeCharge(Graphics& g, float x, float y, float radius, double charge, double timeMs);

/// The deployed shield: a pulsing white hexagon.
void drawShield(Graphics& g, float x, float y, float radius, double timeMs);

}  // namespace korv
