// Walls: the placed-wall record and the pure rules of granting, placing and blocking.
// The play scene's wall methods live in play/walls.cpp.
#pragma once
#include <vector>

#include "engine/core/math.h"
#include "game/balance/balance.h"
#include "game/utils/hex.h"

namespace korv {

/// A placed wall on the arena grid.
struct Wall {
  int q = 0, r = 0;                 ///< axial hex coordinates
  double lifeMs = WALL.lifetimeMs;  ///< ms left
};

/// Walls earned by a score: floor(score / scorePerWall); 0 for negative or non-finite scores.
long long wallsForScore(double score, const WallTable& wall = WALL);
/// The centre of hex (q, r) lies at least `margin` inside every edge of the arena.
bool hexCentreInside(int q, int r, float size, float margin, const ArenaTable& arena = ARENA);
/// Some wall stands on (q, r).
bool hexOccupied(const std::vector<Wall>& walls, int q, int r);
/// The hex centre lies at least padding + size / 2 inside every edge of the arena.
bool hexInsideArena(int q, int r, float size = HEX.size, const ArenaTable& arena = ARENA);
/// Inside the arena and free.
bool canPlaceWallAt(const std::vector<Wall>& walls, int q, int r, float size = HEX.size);
/// Hexes to try for a wall, best first: the six neighbours of the hex under (x, y) ordered
/// by how directly they lie behind `direction` (ties keep the neighbour order), or the hex
/// itself when the ship never moved. None for a non-finite position or a size of 0 or less.
std::vector<HexCoord> wallCandidateHexes(float x, float y, float size, Vec2 direction);
/// Pushes a circle out of every wall's blocking disc, in up to six passes; a circle on a
/// wall's centre goes towards +x.
Vec2 pushOutOfWalls(float x, float y, float radius, const std::vector<Wall>& walls,
                    float size = HEX.size, const WallTable& wall = WALL);
/// Share of a wall's life left, 0..1.
double wallLifeFraction(double lifeMs, const WallTable& wall = WALL);

}  // namespace korv
