// The spawn director: one enemy at a time on a timer that shortens with the level, a
// weighted pick of its type, and the caps on enemies and dashers alive.
#include <algorithm>
#include <cmath>

#include "game/scenes/play_scene.h"

namespace korv {

double spawnIntervalForLevel(double level, const SpawnTable& spawn) {
  const double l = std::isfinite(level) ? std::max(1.0, std::floor(level)) : 1.0;
  double interval = spawn.baseIntervalMs - (l - 1) * spawn.intervalStepMs;
  if (l > 5) interval -= (l - 5) * spawn.lateIntervalStepMs;
  return std::max(spawn.minIntervalMs, interval);
}

std::span<const SpawnWeight> spawnWeightsForLevel(int level, const SpawnTable& spawn) {
  if (level <= 5) return spawn.weights;
  return spawn.weightsLate;
}

EnemyKind pickEnemyType(const std::function<double()>& random, int level,
                        std::span<const EnemyKind> exclusions, const SpawnTable& spawn) {
  std::span<const SpawnWeight> table = spawnWeightsForLevel(level, spawn);
  SpawnWeight left[8];
  size_t n = 0;
  for (const SpawnWeight& w : table)
    if (n < std::size(left) &&
        std::find(exclusions.begin(), exclusions.end(), w.kind) == exclusions.end())
      left[n++] = w;
  if (n == 0) return EnemyKind::Chaser;

  double total = 0;
  for (size_t i = 0; i < n; ++i) total += left[i].weight;
  double r = random() * total;
  for (size_t i = 0; i < n; ++i) {
    r -= left[i].weight;
    if (r < 0) return left[i].kind;
  }
  return left[n - 1].kind;  // only by rounding
}

void PlayScene::spawnStep(double delta, int ramp, int lvl) {
  spawnTimerMs -= delta;
  if (spawnTimerMs > 0) return;
  if (enemies.size() < static_cast<size_t>(SPAWN.maxOnScreen)) spawnEnemy(ramp, lvl);
  // Set, not added to: overrun is dropped and a spawn skipped at the cap is not made up.
  spawnTimerMs = spawnIntervalForLevel(lvl);
}

}  // namespace korv
