// The surge shield: kills with all three buffs unlock it, it charges by itself and deploys
// for a few seconds of invulnerable ramming with full hit points and its own music.
#include <algorithm>
#include <cmath>

#include "engine/display/shapes.h"
#include "game/audio/sound.h"
#include "game/scenes/play_scene.h"

namespace korv {

// None breaks out to the shared return after the switch, which also catches any value outside the
// three enumerators.
std::string_view surgeStatusKey(SurgeStatus status) {
  switch (status) {
    case SurgeStatus::Active:
      return "active";
    case SurgeStatus::Charging:
      return "charging";
    case SurgeStatus::None:
      break;
  }
  return "";
}

int shieldKillsNeeded(int level, const SurgeTable& table) {
  // Levels below 1 count as 1; with base 3, 2 per level and max 10, level 4 needs 3 + 3 * 2 = 9
  // kills and level 5 is capped at 10.
  const int l = std::max(1, level);
  return std::min(table.unlockKillsMax,
                  table.unlockKillsBase + (l - 1) * table.unlockKillsPerLevel);
}

ShieldKill countShieldKill(const Surge& surge, int level, const SurgeTable& table) {
  if (surge.ready) return {true, surge.killProgress, false};
  const int progress = surge.killProgress + 1;
  // With a need of 3 and progress 2, this kill sets ready, resets the count to 0 and flags the
  // unlock; later kills take the early return above until the shield is spent.
  if (progress >= shieldKillsNeeded(level, table)) return {true, 0, true};
  return {false, progress, false};
}

double progressRatio(double value, double total) {
  if (!(total > 0)) return 1;
  return std::clamp(value / total, 0.0, 1.0);
}

double lerpClamped(double t, double a, double b) {
  return a + (b - a) * std::clamp(t, 0.0, 1.0);
}

void PlayScene::createSurge() {
  surge = {};
}

bool PlayScene::isShieldActive() const {
  return surge.activeMs > 0;
}

bool PlayScene::canUseShield() const {
  return surge.activeMs > 0;
}

float PlayScene::shieldContactRadius() const {
  return (surge.radius != 0 ? surge.radius : SURGE.shieldRadius) + 5;
}

void PlayScene::noteKillForSurge() {
  // Kills made without every core neither advance nor reset the count.
  if (!hasAllCores()) return;
  const ShieldKill k = countShieldKill(surge, level());
  surge.ready = k.ready;
  surge.killProgress = k.killProgress;
  if (k.unlocked) Sound.pickup();
}

void PlayScene::updateSurge(double delta) {
  if (surge.cooldownMs > 0) surge.cooldownMs = std::max(0.0, surge.cooldownMs - delta);

  // While deployed no charge builds: each frame forces charging off, silences the charge loop and
  // returns.
  if (surge.activeMs > 0) {
    surge.activeMs = std::max(0.0, surge.activeMs - delta);
    surge.charging = false;
    Sound.stopShieldCharge();
    // Plays once per deployment, on the first frame whose time left is at or under warnLeadMs.
    if (!surge.shieldWarnPlayed && surge.activeMs <= SURGE.warnLeadMs) {
      surge.shieldWarnPlayed = true;
      Sound.shieldWarn();
    }
    if (surge.activeMs <= 0) {
      Sound.stopShieldBgm();
      surge.radius = SURGE.minRadius;
    }
    return;
  }

  // Losing the unlock or a core, or a cooldown still running, drops to the held branch below.
  if (surge.ready && hasAllCores() && surge.cooldownMs <= 0) {
    if (!surge.charging) {
      // holdMs above 0 marks a resumed charge, which restarts the loop without the siphon sound.
      if (surge.holdMs <= 0) Sound.siphon();  // a fresh charge
      Sound.startShieldCharge();
    }
    surge.charging = true;
    surge.holdMs += delta;
    // With chargeMs 2000 and holdMs 500, charge is 0.25 and the ring sits a quarter of the way
    // from minRadius to maxRadius.
    surge.charge = progressRatio(surge.holdMs, SURGE.chargeMs);
    surge.radius = static_cast<float>(lerpClamped(surge.charge, SURGE.minRadius, SURGE.maxRadius));
    if (surge.charge >= 1) {
      Sound.stopShieldCharge();
      activateShield();
    }
    return;
  }

  // Held: an interrupted charge keeps its ring and resumes from there.
  if (surge.charging) Sound.stopShieldCharge();
  surge.charging = false;
  surge.radius =
      surge.charge > 0
          ? static_cast<float>(lerpClamped(surge.charge, SURGE.minRadius, SURGE.maxRadius))
          : SURGE.minRadius;
}

void PlayScene::activateShield() {
  // Only a full charge deploys, never over a running shield; testShield sets charge to 1 first to
  // pass this check.
  if (surge.charge < 1 || isShieldActive()) return;
  Sound.stopShieldCharge();
  // Spending the shield clears the unlock and the charge, so the next one needs a full kill count
  // again.
  surge.ready = false;
  surge.killProgress = 0;
  surge.holdMs = 0;
  surge.charge = 0;
  surge.charging = false;
  surge.cooldownMs = SURGE.cooldownMs;
  surge.activeMs = SURGE.activeMs;
  surge.radius = SURGE.shieldRadius;
  surge.shieldWarnPlayed = false;

  playerHp = PLAYER.hp;
  redrawArenaBg();
  Sound.startShieldBgm();
  Sound.surge();
  Sound.heal();
  Sound.rumble(RUMBLE.shield);
  const Vec2 ship = shipPosition();
  spawnBurst(ship.x, ship.y, 0xFFFFFF);
  killEnemiesInShield();
}

double PlayScene::surgeUnlockProgress() const {
  if (surge.ready || surge.charge >= 1) return 1;
  return std::min(1.0, static_cast<double>(surge.killProgress) / shieldKillsNeeded(level()));
}

SurgeStatus PlayScene::surgeHudStatus() const {
  // Priority order: deployed, then any built charge, then an unlock or a partial kill count with
  // all cores, which the HUD also shows as charging.
  if (isShieldActive()) return SurgeStatus::Active;
  if (surge.charging || surge.charge > 0) return SurgeStatus::Charging;
  if (hasAllCores() && (surge.ready || surge.killProgress > 0)) return SurgeStatus::Charging;
  return SurgeStatus::None;
}

}  // namespace korv
