// Zipper hexes: from level 3, yellow hexes pop in on the floor (two at most); flying onto one
// takes it for a 20 s speed boost that stacks up to three times, and brings out another.
#include "game/play/zippers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/scene/game.h"
#include "game/audio/sound.h"
#include "game/play/walls.h"
#include "game/scenes/play_scene.h"

namespace korv {

double nextZipperDelay(double u, const ZipperTable& zipper) {
  // Maps u linearly onto interval plus or minus jitter: with interval 8000 and jitter 2000, u 0
  // gives 6000, u 0.25 gives 7000 and u 0.5 gives 8000.
  return zipper.spawnIntervalMs + (2 * u - 1) * zipper.spawnJitterMs;
}

bool zipperHexInside(int q, int r, float size, const ArenaTable& arena) {
  return hexCentreInside(q, r, size, arena.padding + 0.85f * size, arena);
}

std::optional<HexCoord> pickZipperHex(std::span<const HexCoord> taken,
                                      std::optional<HexCoord> excluded, float size, double u,
                                      const ArenaTable& arena) {
  std::vector<HexCoord> free;
  const HexRect floor{arena.padding, arena.padding, arena.width - 2 * arena.padding,
                      arena.height - 2 * arena.padding};
  // Hexes are gathered in the order forEachHexInRect visits them, so the same u picks the same hex
  // on the same board.
  forEachHexInRect(floor, size, [&](float, float, int q, int r) {
    const HexCoord h{q, r};
    if (!zipperHexInside(q, r, size, arena) || h == excluded) return;
    if (std::find(taken.begin(), taken.end(), h) != taken.end()) return;
    free.push_back(h);
  });
  if (free.empty()) return std::nullopt;
  const auto n = static_cast<long long>(free.size());
  // With 10 free hexes, u 0.37 picks index 3; the modulo and the fix-up wrap u of 1 or more and
  // negative u back into range, so u -0.05 picks index 9.
  long long i = static_cast<long long>(std::floor(u * n)) % n;
  if (i < 0) i += n;
  return free[static_cast<size_t>(i)];
}

Buffs stackSpeedBoost(const Buffs& buffs, double now, const ZipperTable& zipper) {
  Buffs out = buffs;
  // Negative stack counts start from 0; the timer restarts at the full boost from now instead of
  // adding to what was left.
  out.speedStacks = std::min(zipper.maxStacks, std::max(0, buffs.speedStacks) + 1);
  out.speedUntil = now + zipper.boostMs;
  return out;
}

float speedMultForStacks(int stacks, const ZipperTable& zipper) {
  const int n = std::max(0, stacks);
  // With speedMultPerStack 0.15, two stacks give 1.3.
  return n == 0 ? 1.0f : 1 + n * zipper.speedMultPerStack;
}

double boostProgress(double speedUntil, double now, const ZipperTable& zipper) {
  // Zero once the boost has run out or when boostMs is not positive.
  if (!(zipper.boostMs > 0) || !(speedUntil > now)) return 0;
  return std::clamp((speedUntil - now) / zipper.boostMs, 0.0, 1.0);
}

void PlayScene::createZippers() {
  zippers.clear();
  // The first ambient spawn is scheduled from the game's shared random stream.
  zipperSpawnMs = nextZipperDelay(game().random().next());
  buffs.speedUntil = 0;
  buffs.speedStacks = 0;
}

void PlayScene::updateZippers(double delta) {
  // Expired stacks are cleared before anything reads them this frame.
  tickZipperBoost();
  zipperSpawnMs -= delta;
  if (zipperSpawnMs <= 0) {
    trySpawnZipper(true);
    // The delay is redrawn whether or not the spawn happened; any overshoot below 0 is dropped,
    // not carried over.
    zipperSpawnMs = nextZipperDelay(game().random().next());
  }

  const Vec2 ship = shipPosition();
  const HexCoord h = pixelToHex(ship.x, ship.y, HEX.size);
  // Walks backwards so erasing index i is safe; a zipper appended by activateZipper lands past i
  // and is not visited this frame.
  for (size_t i = zippers.size(); i-- > 0;) {
    Zipper& z = zippers[i];
    z.ageMs += delta;
    if (z.ageMs >= ZIPPER.lifetimeMs) {
      zippers.erase(zippers.begin() + i);
      continue;
    }
    // A zipper cannot be taken until it has been up popMs.
    const bool popped = z.ageMs >= ZIPPER.popMs;
    const bool on = h == HexCoord{z.q, z.r};
    // Taken on entering the hex: a ship already on it must leave and come back.
    if (popped && on && !z.playerOn) {
      // activateZipper erases this entry and may append another, so z must not be touched after
      // it.
      activateZipper(i);
      continue;
    }
    z.playerOn = on;
  }
}

void PlayScene::tickZipperBoost() {
  if (buffs.speedStacks > 0 && buffs.speedUntil <= elapsedMs) {
    buffs.speedStacks = 0;
    buffs.speedUntil = 0;
  }
}

float PlayScene::zipperSpeedMult() {
  // Ticks first so stacks whose time ran out never raise the speed.
  tickZipperBoost();
  if (buffs.speedUntil <= elapsedMs) return 1;
  return speedMultForStacks(buffs.speedStacks);
}

std::optional<ZipperHud> PlayScene::zipperHudState() const {
  const int stacks = buffs.speedStacks;
  const double progress = boostProgress(buffs.speedUntil, elapsedMs);
  // This const getter cannot tick the boost, so it hides stale stacks by checking the time left
  // itself.
  if (stacks <= 0 || progress <= 0) return std::nullopt;
  return ZipperHud{stacks, progress};
}

bool PlayScene::zipperBoostMaxed() {
  tickZipperBoost();
  return buffs.speedStacks >= ZIPPER.maxStacks && buffs.speedUntil > elapsedMs;
}

std::optional<Zipper> PlayScene::trySpawnZipper(bool ambient) {
  if (gameOver || isPaused) return std::nullopt;
  if (zipperBoostMaxed()) return std::nullopt;
  if (level() < ZIPPER.minLevel) return std::nullopt;
  if (zippers.size() >= static_cast<size_t>(ZIPPER.maxOnScreen)) return std::nullopt;
  Random& rng = game().random();
  if (ambient && rng.next() >= ZIPPER.ambientSpawnChance) return std::nullopt;

  std::vector<HexCoord> taken;
  for (const Zipper& z : zippers) taken.push_back({z.q, z.r});
  const Vec2 ship = shipPosition();
  // The ship's current hex is excluded so a new zipper never appears under it.
  const auto hex = pickZipperHex(taken, pixelToHex(ship.x, ship.y, HEX.size), HEX.size, rng.next());
  if (!hex) return std::nullopt;
  return spawnZipperAt(hex->q, hex->r);
}

Zipper PlayScene::spawnZipperAt(int q, int r) {
  Zipper z{q, r, 0, false};
  // A zipper placed under the ship starts as occupied, so the ship must leave and re-enter to take
  // it.
  if (player) z.playerOn = pixelToHex(player->x, player->y, HEX.size) == HexCoord{q, r};
  zippers.push_back(z);
  Sound.zipperSpawn();
  return z;
}

void PlayScene::activateZipper(size_t index) {
  if (index >= zippers.size()) return;
  const Vec2 c = hexToPixel(zippers[index].q, zippers[index].r, HEX.size);
  zippers.erase(zippers.begin() + static_cast<std::ptrdiff_t>(index));
  buffs = stackSpeedBoost(buffs, elapsedMs);
  spawnBurst(c.x, c.y, ZIPPER.colorHot);
  Sound.zipperBoost();
  trySpawnZipper();
}

}  // namespace korv
