// The ship's gun: fire cadence, volleys shaped by the buffs, the console's heavy shot, shot
// flight with the ricochet bounce, and shots against enemies.
#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/display/shapes.h"
#include "game/audio/sound.h"
#include "game/scenes/play_scene.h"

namespace korv {

ShotStyle projectileStyle(bool multishot, bool firerate, bool ricochet) {
  if (ricochet && firerate && multishot) return ShotStyle::Ultimate;
  if (ricochet && firerate) return ShotStyle::BounceRate;
  if (ricochet && multishot) return ShotStyle::BounceTri;
  if (firerate && multishot) return ShotStyle::Combo;
  if (ricochet) return ShotStyle::Bounce;
  if (multishot) return ShotStyle::Tri;
  if (firerate) return ShotStyle::Rate;
  return ShotStyle::Normal;
}

Bounds floorBounds() {
  return {ARENA.padding, ARENA.width - ARENA.padding, ARENA.padding, ARENA.height - ARENA.padding};
}

namespace {

// Keeps one coordinate of a shot of radius `a` inside [lo, hi], turning its velocity inward.
bool bounceAxis(float& pos, float& vel, float lo, float hi, float a) {
  if (pos - a < lo) {
    pos = lo + a;
    vel = std::fabs(vel);
    return true;
  }
  if (pos + a > hi) {
    pos = hi - a;
    vel = -std::fabs(vel);
    return true;
  }
  return false;
}

}  // namespace

bool bounceInsideRect(Projectile& shot, const Bounds& rect) {
  const float a = shot.radius;
  bool bx = bounceAxis(shot.x, shot.vx, rect.left, rect.right, a);
  bool by = bounceAxis(shot.y, shot.vy, rect.top, rect.bottom, a);
  return bx || by;
}

void PlayScene::createCombat() {
  projectiles.clear();
  fireCooldownMs = 0;
}

void PlayScene::updateCombat(double delta) {
  // A shot leaves in the first frame that starts with the cooldown run out; the overrun is
  // dropped, so the cadence is a whole number of frames.
  if (fireCooldownMs > 0) {
    fireCooldownMs -= delta;
  } else if (isAiming && gunDisableMs <= 0) {
    tryFire();
  }

  const Bounds floor = floorBounds();
  const float dt = static_cast<float>(delta / 1000);
  for (size_t i = projectiles.size(); i-- > 0;) {
    Projectile& p = projectiles[i];
    p.life -= delta;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    if (p.ricochet) bounceInsideRect(p, floor);
    if (p.life <= 0) {
      projectiles.erase(projectiles.begin() + i);
      continue;
    }
    hitEnemiesWithProjectile(p, i);
  }
}

void PlayScene::tryFire() {
  if (_consoleBfgMode) {
    tryFireBfg();
    return;
  }
  const bool ricochet = hasBuff("ricochet");
  const bool firerate = hasBuff("firerate");
  const bool multishot = hasBuff("multishot");
  fireCooldownMs = PLAYER.fireIntervalMs * (firerate ? BUFF.fireIntervalMult : 1.0);

  const ShotStyle style = projectileStyle(multishot, firerate, ricochet);
  spawnProjectile(aimAngle, style, ricochet);
  if (multishot) {
    spawnProjectile(aimAngle - BUFF.multishotSpreadRad, style, ricochet);
    spawnProjectile(aimAngle + BUFF.multishotSpreadRad, style, ricochet);
  }
  Sound.shoot();
}

void PlayScene::tryFireBfg() {
  fireCooldownMs = BFG.fireIntervalMs;
  spawnBfgProjectile(aimAngle);
  Sound.shoot();
}

namespace {

// A shot leaving the ship's muzzle (`muzzle` px from its centre) along `angle`.
Projectile launch(const Sprite& ship, float angle, float muzzle, float speed, double lifeMs,
                  float radius) {
  const float c = static_cast<float>(portableCos(angle)), s = static_cast<float>(portableSin(angle));
  Projectile p;
  p.x = ship.x + c * muzzle;
  p.y = ship.y + s * muzzle;
  p.vx = c * speed;
  p.vy = s * speed;
  p.life = lifeMs;
  p.radius = radius;
  return p;
}

}  // namespace

void PlayScene::spawnProjectile(float angle, ShotStyle style, bool ricochet) {
  Projectile p = launch(*player, angle, PLAYER.radius + 6, PLAYER.projectileSpeed,
                        PLAYER.projectileLifeMs, PLAYER.projectileRadius);
  p.style = style;
  p.ricochet = ricochet;
  if (ricochet) p.hitEnemies.emplace();
  projectiles.push_back(std::move(p));
}

void PlayScene::spawnBfgProjectile(float angle) {
  Projectile p = launch(*player, angle, PLAYER.radius + 8, BFG.projectileSpeed,
                        BFG.projectileLifeMs, BFG.projectileRadius);
  p.style = ShotStyle::Bfg;
  p.pierce = true;
  p.damage = BFG.damage;
  p.hitEnemies.emplace();
  projectiles.push_back(std::move(p));
}

void PlayScene::hitEnemiesWithProjectile(Projectile& shot, size_t index) {
  for (size_t j = enemies.size(); j-- > 0;) {
    if (j >= enemies.size()) continue;  // a kill earlier in the walk shortened the list
    Enemy& e = enemies[j];
    const float dx = e.x - shot.x, dy = e.y - shot.y, r = e.radius + shot.radius;
    if (dx * dx + dy * dy > r * r) continue;
    if (shot.pierce || shot.ricochet) {
      // Once per enemy: a shot that passes on never hurts the same enemy twice.
      auto& hit = shot.hitEnemies;
      if (!hit) hit.emplace();
      if (std::find(hit->begin(), hit->end(), e.id) != hit->end()) continue;
      hit->push_back(e.id);
      if (shot.pierce) {
        damageEnemy(e, shot.damage);
      } else {
        hurtEnemy(e, j);
      }
      continue;
    }
    projectiles.erase(projectiles.begin() + index);  // `shot` is gone from here on
    hurtEnemy(e, j);
    return;
  }
}

}  // namespace korv
