// The ship: its physics image, per-frame movement, aim and repair input, the buff queries
// other systems ask of it, and taking hits.
#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/game.h"
#include "engine/scene/textures.h"
#include "game/audio/sound.h"
#include "game/balance/palette.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

constexpr const char* kHitboxKey = "hitbox";
constexpr int kHitboxSize = 32;  // px, texture side
constexpr double kGodInvulnMs = 1e9;
constexpr double kHpFlashMs = 480;

// A white disc filling a 32 x 32 texture; made once per program.
std::shared_ptr<const Texture> hitboxTexture(TextureManager& textures) {
  if (!textures.exists(kHitboxKey)) {
    Graphics g;
    g.fillStyle(0xFFFFFF, 1);
    g.fillCircle(kHitboxSize / 2.f, kHitboxSize / 2.f, kHitboxSize / 2.f);
    textures.generate(kHitboxKey, g, kHitboxSize, kHitboxSize);
  }
  return textures.get(kHitboxKey);
}

// Inset of the ship's centre from the arena's edges: the floor's padding plus its radius.
float shipMargin() {
  return ARENA.padding + PLAYER.radius;
}

}  // namespace

void PlayScene::createPlayer() {
  player = add<Sprite>(ARENA.width / 2, ARENA.height / 2, hitboxTexture(game().textures()));
  // Invisible: the ship is drawn as vector art; the image only carries position and body.
  player->setAlpha(0);
  const float scale = 2 * PLAYER.radius / kHitboxSize;
  player->setScale(scale);
  playerBody = physics().createBody(player, kHitboxSize, kHitboxSize);
  playerBody->setCircle(PLAYER.radius / scale);  // scaled back to the ship's radius
  playerBody->setCollideWorldBounds(true);

  playerHp = PLAYER.hp;
  invulnMs = 0;
  aimAngle = 0;
  isAiming = false;
  gunDisableMs = 0;
  repairCooldownMs = 0;
  repairWasHeld = false;
  hpFlash.reset();
  playerTravel = {};
}

void PlayScene::updatePlayer(double delta) {
  if (_consoleGod) invulnMs = kGodInvulnMs;
  for (double* t : {&invulnMs, &gunDisableMs, &repairCooldownMs})
    if (*t > 0) *t -= delta;

  Gamepad* pad = firstGamepad(*this);
  const Vec2 move = preferNonZero(keyboardMoveVector(keys), gamepadMoveVector(pad));
  if (portableHypot(move.x, move.y) > 0.01f) playerTravel = move;
  const Vec2 v = move * (PLAYER.speed * zipperSpeedMult());
  playerBody->setVelocity(v.x, v.y);

  const float m = shipMargin();
  player->x = std::clamp(player->x, m, std::max(m, ARENA.width - m));
  player->y = std::clamp(player->y, m, std::max(m, ARENA.height - m));

  std::optional<float> aim = gamepadAimAngle(pad);
  if (!aim) aim = keyboardAimAngle(keys);
  isAiming = aim.has_value();
  if (aim) aimAngle = *aim;

  // The triggers repair only while the shield is down; Shift always.
  const bool held = keys.repair.isDown() || (isRepairTriggerPressed(pad) && !isShieldActive());
  if (held && !repairWasHeld) tryRepair();
  repairWasHeld = held;
}

void PlayScene::tryRepair() {
  if (gameOver || repairCooldownMs > 0 || playerHp >= PLAYER.hp) return;
  playerHp = std::min(PLAYER.hp, playerHp + REPAIR.heal);
  gunDisableMs = REPAIR.gunDisableMs;
  repairCooldownMs = REPAIR.cooldownMs;
  hpFlash = HpFlash{playerHp - 1, kHpFlashMs, kHpFlashMs};
  redrawArenaBg();
  spawnBurst(player->x, player->y, COLORS.repair);
  Sound.repair();
  Sound.heal();
}

bool PlayScene::hasBuff(std::string_view name, std::optional<double> time) const {
  const bool known = name == "ricochet" || name == "firerate" || name == "multishot";
  if (_consoleArsenalMode) return known;
  const double t = time.value_or(elapsedMs);
  if (name == "ricochet") return t < buffs.ricochetUntil;
  if (name == "firerate") return t < buffs.firerateUntil;
  if (name == "multishot") return t < buffs.multishotUntil;
  return false;
}

bool PlayScene::hasAllCores(std::optional<double> time) const {
  return hasBuff("ricochet", time) && hasBuff("firerate", time) && hasBuff("multishot", time);
}

void PlayScene::damagePlayer() {
  if (_consoleGod || invulnMs > 0 || gameOver || isShieldActive()) return;
  playerHp -= 1;
  invulnMs = PLAYER.invulnMs;
  redrawArenaBg();  // warning colours at 2 and 1 hit points
  camera().shake(120, 0.01f);
  Sound.hurt();
  Sound.rumble(RUMBLE.hurt);
  if (playerHp <= 0) triggerGameOver();
}

}  // namespace korv
