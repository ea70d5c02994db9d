// Zipper hexes: the zipper record and the pure rules of spawning and of the speed boost.
// The play scene's zipper methods live in play/zippers.cpp.
#pragma once
#include <optional>
#include <span>

#include "game/balance/balance.h"
#include "game/utils/hex.h"

namespace korv {

struct Buffs;

/// A zipper hex on the arena grid.
struct Zipper {
  int q = 0, r = 0;       ///< axial hex coordinates
  double ageMs = 0;       ///< ms since it appeared
  bool playerOn = false;  ///< the ship's centre was on this hex last frame
};

/// What the HUD's boost bar shows.
struct ZipperHud {
  int stacks = 0;
  double progress = 0;  ///< time left as a share of the boost, 0..1
};

/// Next ambient spawn delay, ms, for a uniform `u` in [0, 1): interval +- jitter.
double nextZipperDelay(double u, const ZipperTable& zipper = ZIPPER);
/// The hex centre lies at least padding + 0.85 sizes inside every edge of the arena.
bool zipperHexInside(int q, int r, float size = HEX.size, const ArenaTable& arena = ARENA);
/// A free hex of the floor (not taken, not `excluded`, far enough inside), picked with a
/// uniform `u` in [0, 1) among them in grid order; none when there is none.
std::optional<HexCoord> pickZipperHex(std::span<const HexCoord> taken,
                                      std::optional<HexCoord> excluded, float size, double u,
                                      const ArenaTable& arena = ARENA);
/// The boost after taking one zipper at run time `now`: one more stack (up to the most) and
/// the full boost time from now.
Buffs stackSpeedBoost(const Buffs& buffs, double now, const ZipperTable& zipper = ZIPPER);
/// Speed factor of a stack count: 1 + stacks * speedMultPerStack (1 for none).
float speedMultForStacks(int stacks, const ZipperTable& zipper = ZIPPER);
/// Boost time left as a share of boostMs, 0..1.
double boostProgress(double speedUntil, double now, const ZipperTable& zipper = ZIPPER);

}  // namespace korv
