// Combo and score: what a kill is worth, the combo window, the one way scores are written,
// and the kill itself.
#include <algorithm>
#include <cmath>

#include "game/audio/sound.h"
#include "game/scenes/play_scene.h"

namespace korv {

KillResult advanceCombo(const ComboState& combo, int basePoints, const ComboTable& table) {
  // Raised before it is applied: the first kill of a chain already scores double.
  const int multiplier = std::min(table.maxMultiplier, combo.multiplier + 1);
  return {static_cast<long long>(basePoints) * multiplier, multiplier, table.windowMs};
}

ComboState decayCombo(const ComboState& combo, double deltaMs) {
  if (combo.multiplier <= 1) return {1, 0};
  const double left = combo.timerMs - deltaMs;
  if (left <= 0) return {1, 0};  // ends at once, not one step at a time
  return {combo.multiplier, left};
}

double comboTimerFraction(double timerMs, const ComboTable& table) {
  if (!(timerMs > 0)) return 0;
  return std::min(1.0, timerMs / table.windowMs);
}

std::string formatScore(double value) {
  if (!std::isfinite(value)) value = 0;
  const double whole = std::floor(std::fabs(value));
  // Beyond 2^63 there is no exact integer to write; cap rather than overflow.
  return formatScore(whole >= 9.2e18 ? 9200000000000000000LL : static_cast<long long>(whole));
}

std::string formatScore(long long value) {
  // The magnitude as unsigned, so the most negative value does not overflow.
  const unsigned long long n = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

void PlayScene::killEnemy(Enemy& enemy, size_t index) {
  // The caller's reference points into the list: keep a copy before removing it.
  if (index >= enemies.size() || enemies[index].id != enemy.id) {
    auto found = enemyIndex(enemy.id);
    if (!found) return;
    index = *found;
  }
  const Enemy dead = enemies[index];
  enemies.erase(enemies.begin() + static_cast<std::ptrdiff_t>(index));

  const KillResult kill = advanceCombo(combo, dead.score);
  combo.multiplier = kill.multiplier;
  combo.timerMs = kill.timerMs;
  score += kill.points;
  noteKillForSurge();

  spawnFloater(dead.x, dead.y, static_cast<int>(kill.points));
  spawnBurst(dead.x, dead.y, dead.color);
  maybeDropCore(dead.x, dead.y);
  Sound.kill();
}

void PlayScene::updateCombo(double deltaMs) {
  combo = decayCombo(combo, deltaMs);
}

}  // namespace korv
