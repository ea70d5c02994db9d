// Arena backdrop art.
#include "game/render/arena.h"

#include "engine/display/graphics.h"
#include "game/balance/palette.h"
#include "game/utils/hex.h"

namespace korv {

ArenaColors arenaColorsForHp(int hp) {
  // One hit point or fewer, including 0 and negative values, picks the hp-1 colours; anything
  // above 2 falls through to the normal set.
  if (hp <= 1) return {COLORS.arenaHp1, COLORS.arenaStrokeHp1, COLORS.arenaGridHp1};
  if (hp == 2) return {COLORS.arenaHp2, COLORS.arenaStrokeHp2, COLORS.arenaGridHp2};
  return {COLORS.arena, COLORS.arenaStroke, COLORS.arenaGrid};
}

void drawCornerBracket(Graphics& g, float x, float y, float dirX, float dirY, float length,
                       Rgb color, float alpha) {
  g.lineStyle(2, color, alpha);
  // dirX and dirY only set each arm's direction: at the top-right corner (-1, 1) sends the arms
  // left and down, into the floor.
  g.lineBetween(x, y, x + dirX * length, y);
  g.lineBetween(x, y, x, y + dirY * length);
}

void drawArenaBackground(Graphics& g, float width, float height, float padding, float hexSize,
                         int hp) {
  const ArenaColors c = arenaColorsForHp(hp);
  // The floor is the arena inset by padding on every side; with width 800 and padding 20 it spans
  // x 20 to 780.
  const HexRect floor{padding, padding, width - 2 * padding, height - 2 * padding};

  // Layers are painted in order, each over the last: backdrop, floor, grid, edge bands, outlines,
  // then corner brackets on top.
  g.fillStyle(COLORS.bg, 1);
  g.fillRect(0, 0, width, height);
  g.fillStyle(c.fill, 1);
  g.fillRect(floor.x, floor.y, floor.w, floor.h);

  // Not clipped: hexes near the floor's edge are stroked whole, over the surround.
  drawHexGrid(g, floor, hexSize, c.grid, HEX.gridAlpha);

  // Darker bands along the floor's edges; corners get shaded twice.
  constexpr float kBand = 18;
  g.fillStyle(COLORS.bg, 0.35f);
  g.fillRect(floor.x, floor.y, floor.w, kBand);
  g.fillRect(floor.x, floor.y + floor.h - kBand, floor.w, kBand);
  g.fillRect(floor.x, floor.y, kBand, floor.h);
  g.fillRect(floor.x + floor.w - kBand, floor.y, kBand, floor.h);

  g.lineStyle(3, c.stroke, 0.9f);
  g.strokeRect(floor.x, floor.y, floor.w, floor.h);
  g.lineStyle(1, COLORS.playerGlow, 0.22f);
  // The inner line sits 5 px inside the outline, so its size shrinks by 10 in each direction.
  g.strokeRect(floor.x + 5, floor.y + 5, floor.w - 10, floor.h - 10);

  constexpr float kArm = 18;
  const float l = floor.x, t = floor.y, r = floor.x + floor.w, b = floor.y + floor.h;
  drawCornerBracket(g, l, t, 1, 1, kArm, COLORS.brand, 0.85f);
  drawCornerBracket(g, r, t, -1, 1, kArm, COLORS.brand, 0.85f);
  drawCornerBracket(g, l, b, 1, -1, kArm, COLORS.brand, 0.85f);
  drawCornerBracket(g, r, b, -1, -1, kArm, COLORS.brand, 0.85f);
}

}  // namespace korv
