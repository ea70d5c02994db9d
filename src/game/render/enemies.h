// Enemy art: one shape per enemy type over a soft halo; tanks and brutes turn by their spin.
#pragma once
#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Graphics;

/// What the enemy routine reads of an enemy record.
struct EnemyLook {
  float x = 0, y = 0;  ///< px, centre
  EnemyKind kind = EnemyKind::Chaser;
  Rgb color = 0;      ///< body colour (the type's)
  float radius = 0;   ///< px
  float spin = 0;     ///< rad, drawing rotation of tanks and brutes
  double dashMs = 0;  ///< ms left of a dash (dashers light up while above 0)
};

/// The look of a fresh enemy of a kind at (x, y), from its type entry.
EnemyLook enemyLookOf(EnemyKind kind, float x, float y, float spin = 0);

void drawEnemy(Graphics& g, const EnemyLook& enemy);

}  // namespace korv
