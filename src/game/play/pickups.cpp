// Cores and buffs: the drop on a kill, expiry and collection on the floor, and the buff
// timing rules (granting, stacking, the HUD's rows).
#include "game/render/pickups.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/scene/game.h"
#include "game/audio/sound.h"
#include "game/scenes/play_scene.h"

namespace korv {

// Ricochet, and any value not listed, falls through to the last return.
std::string_view coreKindKey(CoreKind kind) {
  switch (kind) {
    case CoreKind::Firerate:
      return "firerate";
    case CoreKind::Multishot:
      return "multishot";
    case CoreKind::Ricochet:
      break;
  }
  return "ricochet";
}

// Reverse of coreKindKey, returning nullopt for an unknown key.
std::optional<CoreKind> findCoreKind(std::string_view key) {
  for (CoreKind k : CORE_KINDS)
    if (coreKindKey(k) == key) return k;
  return std::nullopt;
}

// Returns a reference to the matching field, so callers can write through it.
double& buffUntil(Buffs& buffs, CoreKind kind) {
  switch (kind) {
    case CoreKind::Firerate:
      return buffs.firerateUntil;
    case CoreKind::Multishot:
      return buffs.multishotUntil;
    case CoreKind::Ricochet:
      break;
  }
  return buffs.ricochetUntil;
}

double buffUntil(const Buffs& buffs, CoreKind kind) {
  // Reuses the writable overload and only reads the result.
  return buffUntil(const_cast<Buffs&>(buffs), kind);
}

double extendBuffUntil(double until, double now, double duration) {
  // A NaN deadline counts as expired.
  if (std::isnan(until)) until = 0;
  // An active buff extends from its deadline, so 5 s left plus a 10 s duration gives 15 s. An
  // expired one restarts from now.
  return std::max(until, now) + duration;
}

double buffProgress(double until, double now, double duration) {
  // A zero duration, or a deadline already passed, gives 0, so that buff gets no row.
  if (!(duration > 0) || !(until > now)) return 0;
  return std::clamp((until - now) / duration, 0.0, 1.0);
}

std::vector<BuffBar> activeBuffBars(const Buffs& buffs, double now, double duration) {
  std::vector<BuffBar> bars;
  for (CoreKind k : CORE_KINDS) {
    const double p = buffProgress(buffUntil(buffs, k), now, duration);
    if (p > 0) bars.push_back({k, p});
  }
  return bars;
}

void PlayScene::createPickups() {
  cores.clear();
}

void PlayScene::maybeDropCore(float x, float y) {
  Random& rng = game().random();
  // A core drops only when the draw is at most CORE.dropChance.
  if (rng.next() > CORE.dropChance) return;
  const auto index = static_cast<size_t>(std::floor(rng.next() * std::size(CORE_KINDS)));
  // The min keeps the index in range even if the draw times the size reaches the size.
  cores.push_back({x, y, CORE_KINDS[std::min(index, std::size(CORE_KINDS) - 1)], elapsedMs});
}

void PlayScene::updatePickups() {
  const Vec2 ship = shipPosition();
  const float reach = CORE.radius + 14;
  // Walks backwards so erasing does not skip entries. Each core is copied because it is erased
  // before it is used again.
  for (size_t i = cores.size(); i-- > 0;) {
    const Core c = cores[i];
    // Expiry is checked first, so an expired core cannot be collected.
    if (remainingLifeFraction(c.spawnMs, elapsedMs, CORE.lifetimeMs) <= 0) {
      cores.erase(cores.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const float dx = c.x - ship.x, dy = c.y - ship.y;
    // Collection reach is the core radius plus 14 px, compared using squared distances.
    if (dx * dx + dy * dy > reach * reach) continue;
    applyCore(c.kind);
    cores.erase(cores.begin() + static_cast<std::ptrdiff_t>(i));
    Sound.pickup();
  }
}

void PlayScene::applyCore(CoreKind kind) {
  double& until = buffUntil(buffs, kind);
  until = extendBuffUntil(until, elapsedMs, BUFF.durationMs);
}

}  // namespace korv
