// Walls: one granted per 5,000 points, dropped from the stock behind the ship with Space or
// the pad's Y. A wall blocks the ship and enemies as a disc (shots fly through) and stands
// for 90 s of play.
#include "game/play/walls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "game/audio/sound.h"
#include "game/render/walls_zippers.h"
#include "game/scenes/play_scene.h"

namespace korv {

long long wallsForScore(double score, const WallTable& wall) {
  // Non-finite or negative scores and a non-positive scorePerWall earn none; with 5000 per wall, a
  // score of 12400 earns 2.
  if (!std::isfinite(score) || score < 0 || wall.scorePerWall <= 0) return 0;
  return static_cast<long long>(std::floor(score / wall.scorePerWall));
}

bool hexOccupied(const std::vector<Wall>& walls, int q, int r) {
  return std::any_of(walls.begin(), walls.end(),
                     [q, r](const Wall& w) { return w.q == q && w.r == r; });
}

bool hexCentreInside(int q, int r, float size, float margin, const ArenaTable& arena) {
  const Vec2 p = hexToPixel(q, r, size);
  return p.x >= margin && p.x <= arena.width - margin && p.y >= margin &&
         p.y <= arena.height - margin;
}

bool hexInsideArena(int q, int r, float size, const ArenaTable& arena) {
  return hexCentreInside(q, r, size, arena.padding + 0.5f * size, arena);
}

bool canPlaceWallAt(const std::vector<Wall>& walls, int q, int r, float size) {
  return hexInsideArena(q, r, size) && !hexOccupied(walls, q, r);
}

std::vector<HexCoord> wallCandidateHexes(float x, float y, float size, Vec2 direction) {
  if (!std::isfinite(x) || !std::isfinite(y) || !(size > 0)) return {};
  const HexCoord h = pixelToHex(x, y, size);
  const double len = portableHypot(direction.x, direction.y);
  if (!(len > 1e-6)) return {h};

  // Behind the ship: the unit vector against its travel.
  const double bx = -direction.x / len, by = -direction.y / len;
  struct Scored {
    HexCoord hex;
    double dot;
  };
  std::vector<Scored> scored;
  for (HexCoord d : HEX_DIRECTIONS) {
    // The grid is linear: centre to neighbour centre is the offset's own centre, so mirror
    // neighbours tie exactly.
    const Vec2 v = hexToPixel(d.q, d.r, size);
    const double dl = portableHypot(v.x, v.y);
    // dot is the cosine between the neighbour's offset and the behind vector: 1 for a neighbour
    // straight behind, -1 for one straight ahead.
    scored.push_back({{h.q + d.q, h.r + d.r}, (v.x * bx + v.y * by) / dl});
  }
  // Sorting high to low puts the most-behind neighbour first; stable_sort keeps HEX_DIRECTIONS
  // order between tied mirror neighbours, so the pick is repeatable.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.dot > b.dot; });
  std::vector<HexCoord> out;
  for (const Scored& s : scored) out.push_back(s.hex);
  return out;
}

Vec2 pushOutOfWalls(float x, float y, float radius, const std::vector<Wall>& walls, float size,
                    const WallTable& wall) {
  if (walls.empty()) return {x, y};
  double px = x, py = y;
  // reach is the centre distance at which the circle just touches the wall's blocking disc of
  // radius size * blockRatio.
  const double reach = double(size) * wall.blockRatio + radius;
  // Pushing out of one wall can push into another, so passes repeat until one moves nothing or six
  // have run.
  for (int pass = 0; pass < 6; ++pass) {
    bool moved = false;
    for (const Wall& w : walls) {
      const Vec2 c = hexToPixel(w.q, w.r, size);
      double dx = px - c.x, dy = py - c.y;
      double d = std::sqrt(dx * dx + dy * dy);
      if (!(d < reach)) continue;
      if (d < 0.001) {  // on the centre: out towards +x
        dx = 1;
        dy = 0;
        d = 1;
      }
      // Moves the point out along the line from the centre to exactly reach: at d 20 and reach 30
      // it moves 10 px outward.
      px += dx * (reach - d) / d;
      py += dy * (reach - d) / d;
      moved = true;
    }
    if (!moved) break;
  }
  return {static_cast<float>(px), static_cast<float>(py)};
}

double wallLifeFraction(double lifeMs, const WallTable& wall) {
  // With a lifetime of 90000 ms, 45000 ms left gives 0.5; no life left or a non-positive lifetime
  // gives 0.
  if (!(wall.lifetimeMs > 0) || !(lifeMs > 0)) return 0;
  return std::clamp(lifeMs / wall.lifetimeMs, 0.0, 1.0);
}

void PlayScene::createWalls() {
  walls.clear();
  wallsGranted = 0;
  wallStock = 0;
  wallPlaceWasHeld = false;
  wallGfx = addGraphics();
  wallGfx->setDepth(4);  // above the floor, below the trail and the world
}

void PlayScene::updateWalls(double delta) {
  // Grants come first so walls earned this frame can be placed at once, and expired walls are gone
  // before placement looks for free hexes.
  syncWallGrants();
  tickWallLifetimes(delta);
  const bool held = keys.wall.isDown() || isWallButtonPressed(firstGamepad(*this));
  // Placing is edge-triggered: holding the key or button places one wall, and another needs a
  // release and a new press.
  if (held && !wallPlaceWasHeld) tryPlaceWall();
  wallPlaceWasHeld = held;
  resolvePlayerAgainstWalls();
  redrawWalls();
}

void PlayScene::syncWallGrants() {
  const long long earned = wallsForScore(static_cast<double>(score));
  // If the score drops below what was granted, nothing is taken back and wallsGranted keeps its
  // higher count.
  if (earned - wallsGranted <= 0) return;
  wallStock += earned - wallsGranted;
  wallsGranted = earned;
  Sound.pickup();
}

void PlayScene::tickWallLifetimes(double delta) {
  // Walks backwards so erasing index i leaves the unvisited lower indices in place.
  for (size_t i = walls.size(); i-- > 0;) {
    walls[i].lifeMs -= delta;
    if (walls[i].lifeMs <= 0) walls.erase(walls.begin() + i);
  }
}

void PlayScene::tryPlaceWall() {
  if (gameOver || isPaused || wallStock <= 0 || !player) return;
  const auto candidates = wallCandidateHexes(player->x, player->y, HEX.size, playerTravel);
  // The first candidate inside the arena and unoccupied wins; if none qualifies the stock is kept.
  auto spot = std::find_if(candidates.begin(), candidates.end(), [this](HexCoord h) {
    return canPlaceWallAt(walls, h.q, h.r, HEX.size);
  });
  if (spot == candidates.end()) return;
  walls.push_back({spot->q, spot->r, WALL.lifetimeMs});
  wallStock -= 1;
  // The new wall stands next to the ship and may overlap it, so the ship is pushed out at once.
  resolvePlayerAgainstWalls();
  spawnBurst(player->x, player->y, WALL.stroke);
  Sound.repair();
  Sound.rumble(RUMBLE.wall);
}

void PlayScene::redrawWalls() {
  wallGfx->clear();
  // Cleared and redrawn every frame so removed walls vanish; each is drawn with its remaining life
  // share.
  for (const Wall& w : walls)
    drawWallHex(*wallGfx, w.q, w.r, HEX.size, static_cast<float>(wallLifeFraction(w.lifeMs)));
}

void PlayScene::resolvePlayerAgainstWalls() {
  if (!player || walls.empty()) return;
  const Vec2 p = pushOutOfWalls(player->x, player->y, PLAYER.radius, walls, HEX.size);
  const float m = ARENA.padding + PLAYER.radius;
  // The ship is then clamped inside the padded arena; max keeps clamp's upper bound at or above
  // its lower one.
  player->x = std::clamp(p.x, m, std::max(m, ARENA.width - m));
  player->y = std::clamp(p.y, m, std::max(m, ARENA.height - m));
}

void PlayScene::resolveEnemyAgainstWalls(Enemy& enemy) {
  if (walls.empty()) return;
  // Unlike the ship, an enemy is not clamped to the arena after the push.
  const Vec2 p = pushOutOfWalls(enemy.x, enemy.y, enemy.radius, walls, HEX.size);
  enemy.x = p.x;
  enemy.y = p.y;
}

}  // namespace korv
