// The play scene's enemies: the record and where it enters, the difficulty ramp, the five
// motions (straight, weave, spin, dash cycle), contact with the ship and the shield, and
// hurting enemies.
#include <cmath>
#include <numbers>

#include "engine/core/portable_math.h"
#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/scene/game.h"
#include "game/audio/sound.h"
#include "game/scenes/play_scene.h"

namespace korv {

// Counts whole ramp steps elapsed, for example 75000 ms with a 30000 ms interval gives floor(2.5)
// = 2. The negated comparison also sends NaN, zero and negative times to ramp 0.
int rampForElapsed(double elapsedMs, const SpawnTable& spawn) {
  if (!(elapsedMs > 0)) return 0;
  return static_cast<int>(std::floor(elapsedMs / spawn.rampIntervalMs));
}

// Grows linearly from exactly 1 at ramp 0, so ramp 2 with 0.1 per ramp gives 1.2.
float speedMultForRamp(int ramp, const SpawnTable& spawn) {
  return 1 + static_cast<float>(ramp) * spawn.speedMultPerRamp;
}

// Floors the bonus, so 0.5 per ramp gives +1 hp only from ramp 2, and +1 at ramp 3 (floor of 1.5).
int hpBonusForRamp(int ramp, const SpawnTable& spawn) {
  return static_cast<int>(std::floor(ramp * spawn.hpBonusPerRamp));
}

// Empties the list, seeds the spawn timer with 400 and restarts ids at 1, so ids are unique only
// within one run.
void PlayScene::createEnemies() {
  enemies.clear();
  spawnTimerMs = 400;
  nextEnemyId_ = 1;
}

// With no player this falls back to the arena centre, so motion and contact code always has a
// target.
Vec2 PlayScene::shipPosition() const {
  if (player) return {player->x, player->y};
  return {ARENA.width / 2, ARENA.height / 2};
}

// Linear search by id that returns nullopt once the enemy is gone. Callers use it to find an enemy
// again after kills have shifted the indices.
std::optional<size_t> PlayScene::enemyIndex(uint64_t id) const {
  for (size_t i = 0; i < enemies.size(); ++i)
    if (enemies[i].id == id) return i;
  return std::nullopt;
}

// Each frame runs in this order: ramp and level from elapsed time, spawning, a shield sweep, then
// motion and contact for each enemy.
void PlayScene::updateEnemies(double delta) {
  const int ramp = rampForElapsed(elapsedMs);
  const int lvl = levelForElapsed(elapsedMs);
  spawnStep(delta, ramp, lvl);
  if (isShieldActive()) killEnemiesInShield();
  const float speedFactor = speedMultForRamp(ramp);
  // Walks backwards so that erasing the current entry does not skip the ones still to visit.
  for (size_t i = enemies.size(); i-- > 0;) {
    // A contact kill may remove more than one entry: skip indices past the end.
    if (i >= enemies.size()) continue;
    updateEnemyMotion(enemies[i], delta, speedFactor);
    checkEnemyPlayerHit(enemies[i]);
  }
}

// The returned reference points at the vector's last element, so a later push_back or erase can
// invalidate it. Hp is the type's base plus the ramp bonus.
Enemy& PlayScene::addEnemy(EnemyKind kind, float x, float y, int ramp) {
  const EnemyType& t = enemyTypeDef(kind);
  Random& rng = game().random();
  constexpr double kTau = 2 * std::numbers::pi;
  Enemy e;
  e.id = nextEnemyId_++;
  e.type = kind;
  e.x = x;
  e.y = y;
  e.radius = t.radius;
  e.speed = t.speed;
  e.hp = t.hp + hpBonusForRamp(ramp);
  e.score = t.score;
  e.color = t.color;
  e.zigAmp = t.zigAmp;
  e.zigPeriodMs = t.zigPeriodMs;
  // Random phase and spin angles keep enemies of one kind from weaving or turning in step.
  e.phase = static_cast<float>(rng.next() * kTau);
  e.spin = static_cast<float>(rng.next() * kTau);
  e.spinRadPerSec = t.spinRadPerSec;
  e.dashMult = t.dashMult;
  // The first cooldown is a random fraction of the full one, which staggers the first dashes.
  e.dashCdMs = t.dashCooldownMs * rng.next();
  e.dashBurstMs = t.dashMs;
  e.dashCooldownMs = t.dashCooldownMs;
  enemies.push_back(e);
  return enemies.back();
}

// Once the Dasher cap is reached, Dasher goes into the exclusion span so the picker cannot choose
// it.
void PlayScene::spawnEnemy(int ramp, int lvl) {
  int dashers = 0;
  for (const Enemy& e : enemies) dashers += e.type == EnemyKind::Dasher;
  const EnemyKind noDasher[] = {EnemyKind::Dasher};
  std::span<const EnemyKind> exclusions;
  if (dashers >= SPAWN.maxDashersOnScreen) exclusions = noDasher;
  Random& rng = game().random();
  const EnemyKind kind = pickEnemyType([&rng] { return rng.next(); }, lvl, exclusions);

  // Any edge of the floor, inset so the whole body starts inside the arena.
  const int side = static_cast<int>(std::floor(rng.next() * 4));
  // The inset is the padding plus the body radius plus 4 px, for example 20 + 12 + 4 = 36.
  const float inset = ARENA.padding + enemyTypeDef(kind).radius + 4;
  const float w = ARENA.width, h = ARENA.height;
  float x = 0, y = 0;
  // Sides 0 and 1 put the enemy on the top or bottom edge at a random x. Any other value puts it
  // on the left (side 2) or right edge at a random y.
  if (side <= 1) {
    x = static_cast<float>(rng.between(inset, w - inset));
    y = side == 0 ? inset : h - inset;
  } else {
    y = static_cast<float>(rng.between(inset, h - inset));
    x = side == 2 ? inset : w - inset;
  }
  addEnemy(kind, x, y, ramp);
}

// Delta is in ms and speeds are per second, hence the /1000 steps. The base velocity points
// straight at the ship.
void PlayScene::updateEnemyMotion(Enemy& e, double delta, float speedFactor) {
  e.age += delta;
  if (e.spinRadPerSec != 0) e.spin += static_cast<float>(e.spinRadPerSec * delta / 1000);

  const Vec2 ship = shipPosition();
  const double dx = ship.x - e.x, dy = ship.y - e.y;
  double d = std::sqrt(dx * dx + dy * dy);
  // When the enemy sits exactly on the ship, dx and dy are 0, so setting d to 1 yields zero
  // velocity instead of a division by zero.
  if (d == 0) d = 1;
  double vx = dx / d * e.speed * speedFactor;
  double vy = dy / d * e.speed * speedFactor;

  if (e.type == EnemyKind::Zigzag) {
    // Weave across the line of approach; the ramp does not scale it.
    const double theta = e.age / e.zigPeriodMs * 2 * std::numbers::pi + e.phase;
    const double side = portableSin(theta) * e.zigAmp;
    // (-dy, dx)/d is the unit vector perpendicular to the approach, so the sine term pushes the
    // enemy sideways.
    vx += -dy / d * side;
    vy += dx / d * side;
  }
  // Each Dasher cycles through a burst, then a cooldown, then a new burst. The cooldown only
  // counts down while no burst is running.
  if (e.type == EnemyKind::Dasher) {
    if (e.dashMs > 0) {
      e.dashMs = std::max(0.0, e.dashMs - delta);
      vx *= e.dashMult;
      vy *= e.dashMult;
    } else if (e.dashCdMs > 0) {
      e.dashCdMs = std::max(0.0, e.dashCdMs - delta);
    } else {
      // A dash begins; this frame still moves at normal speed.
      e.dashMs = e.dashBurstMs;
      e.dashCdMs = e.dashCooldownMs;
    }
  }
  e.x += static_cast<float>(vx * delta / 1000);
  e.y += static_cast<float>(vy * delta / 1000);
  // Walls are resolved after the move, so the enemy never ends the frame with its position left
  // unchecked against them.
  resolveEnemyAgainstWalls(e);
}

// While the shield is up, contact kills the enemy and never hurts the player. The kill re-finds
// the enemy by id to get its current index.
void PlayScene::checkEnemyPlayerHit(Enemy& e) {
  if (isShieldActive()) {
    if (enemyTouchesShield(e))
      if (auto i = enemyIndex(e.id)) killEnemy(enemies[*i], *i);
    return;
  }
  const Vec2 ship = shipPosition();
  const float dx = e.x - ship.x, dy = e.y - ship.y;
  const float reach = e.radius + PLAYER.radius;
  // Compares squared distances so no sqrt is needed. Touching edges (distance equal to reach)
  // already count as a hit.
  if (dx * dx + dy * dy <= reach * reach) damagePlayer();
}

bool PlayScene::enemyTouchesShield(const Enemy& e) const {
  if (!isShieldActive()) return false;
  const Vec2 ship = shipPosition();
  const float dx = e.x - ship.x, dy = e.y - ship.y;
  // The shield's contact radius takes the place of the ship's radius.
  const float reach = e.radius + shieldContactRadius();
  return dx * dx + dy * dy <= reach * reach;
}

void PlayScene::killEnemiesInShield() {
  if (!isShieldActive() || enemies.empty()) return;
  // The bounds check is needed because a single kill may remove more than one entry.
  for (size_t i = enemies.size(); i-- > 0;)
    if (i < enemies.size() && enemyTouchesShield(enemies[i])) killEnemy(enemies[i], i);
}

// Each call takes exactly 1 hp and plays the hit sound, including on the killing blow.
void PlayScene::hurtEnemy(Enemy& enemy, size_t index) {
  enemy.hp -= 1;
  Sound.hit();
  if (enemy.hp <= 0) killEnemy(enemy, index);
}

void PlayScene::damageEnemy(Enemy& enemy, int amount) {
  // Look the enemy up by id each time: a kill shifts the list under any reference.
  const uint64_t id = enemy.id;
  // An amount of zero or less does nothing. The loop stops as soon as the enemy is gone, so
  // overkill never spills onto the entry that moves into its index.
  for (int n = 0; n < amount; ++n) {
    auto i = enemyIndex(id);
    if (!i) return;
    hurtEnemy(enemies[*i], *i);
  }
}

}  // namespace korv
