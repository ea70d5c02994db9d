// Arena backdrop art: floor colours by hit points, the floor with its hex grid, edge
// shading, outlines and corner brackets.
#pragma once
#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Graphics;

/// Floor, outline and grid colours of the arena.
struct ArenaColors {
  Rgb fill = 0;
  Rgb stroke = 0;
  Rgb grid = 0;
};

/// Blue at 3+ hit points, amber at 2, red at 1 or fewer.
ArenaColors arenaColorsForHp(int hp);

/// An L-shaped bracket: arms from (x, y) along dirX horizontally and dirY vertically.
void drawCornerBracket(Graphics& g, float x, float y, float dirX, float dirY, float length,
                       Rgb color, float alpha);

/// The whole backdrop over (0, 0, width, height) with the floor inset by `padding`.
void drawArenaBackground(Graphics& g, float width, float height, float padding,
                         float hexSize = HEX.size, int hp = PLAYER.hp);

}  // namespace korv
