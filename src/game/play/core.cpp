// The play scene's core: building a run, the frame's gates and fixed system order, arena
// sizing and reflow, floaters, bursts, the hex highlight trail and the world redraw.
#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "game/console/game_console.h"
#include "game/render/arena.h"
#include "game/render/effects.h"
#include "game/render/enemies.h"
#include "game/render/pickups.h"
#include "game/render/ship.h"
#include "game/render/shots.h"
#include "game/render/walls_zippers.h"
#include "game/scenes/play_scene.h"

namespace korv {

// Each side is floored, then raised to its minimum. A 1023.7 px wide view gives 1023 unless that
// is under minWidth.
void fitArenaToView(float width, float height) {
  ARENA.width = std::max(ARENA.minWidth, std::floor(width));
  ARENA.height = std::max(ARENA.minHeight, std::floor(height));
}

// The level comes only from elapsed run time.
int PlayScene::level() const { return levelForElapsed(elapsedMs); }

// Layers stack from bottom to top: background at 0, hex trail at 5, world at 10, effects at 20.
// Floaters are drawn at 30, above them all.
void PlayScene::createLayers() {
  bg = addGraphics();
  bg->setDepth(0);
  bg->setCacheAsBitmap(true);  // static but for hit-point colours: one image a frame
  hexFx = addGraphics();
  hexFx->setDepth(5);
  worldGfx = addGraphics();
  worldGfx->setDepth(10);
  fxGfx = addGraphics();
  fxGfx->setDepth(20);
}

// Physics bounds and the camera both cover exactly the arena, with the view centred on it.
void PlayScene::layoutArena() {
  physics().setBounds(0, 0, ARENA.width, ARENA.height);
  camera().setSize(ARENA.width, ARENA.height);
  camera().setBounds(0, 0, ARENA.width, ARENA.height);
  camera().centerOn(ARENA.width / 2, ARENA.height / 2);
}

void PlayScene::create() {
  isPaused = false;
  gameOver = false;
  elapsedMs = 0;
  score = 0;
  combo = {};
  floaters.clear();
  bursts.clear();
  buffs = {};
  hpFlash.reset();
  hexTrail.clear();
  // A run restarted under the open console is held again by the console gate.
  _consolePaused = false;
  _wasPausedBeforeConsole = false;

  // The arena is sized from the view before layout and before any subsystem is built from ARENA.
  fitArenaToView(game().scale().width(), game().scale().height());
  layoutArena();
  createLayers();
  keys = makePlayKeys(*this);
  createPlayer();
  createCombat();
  createEnemies();
  createPickups();
  createSurge();
  createWalls();
  createZippers();
  createHud();
  createResults();
  createPause();

  // Any pointer or pad press resumes a suspended audio context.
  auto& input = game().input();
  listeners().add(input.pointer.pointerdown, [](const PointerEvent&) { Sound.resumeContext(); });
  listeners().add(input.gamepads.down, [](Gamepad&, int, float) { Sound.resumeContext(); });

  // Combat music: picks up a crossfade from the title, or starts the layers on a restart.
  enterCombat();

  // This runs after createPlayer, so the background is drawn with the run's player HP rather than
  // the default.
  redrawArenaBg();
  updateHexHighlight(0);
  refreshHud();

  auto& scale = game().scale();
  listeners().add(scale.resizeSignal, [this](int w, int h) {
    onArenaResize(static_cast<float>(w), static_cast<float>(h));
  });
  listeners().add(scale.enterFullscreenSignal, [this] { reflowForFullscreen(); });
  listeners().add(scale.leaveFullscreenSignal, [this] { reflowForFullscreen(); });
}

// A missing width or height falls back to the current view size. The player is clamped inside the
// padding plus its radius. The max keeps the range valid on tiny arenas: with m = 40 and a width
// of 60, both bounds are 40.
void PlayScene::onArenaResize(std::optional<float> width, std::optional<float> height) {
  fitArenaToView(width.value_or(game().scale().width()),
                 height.value_or(game().scale().height()));
  layoutArena();
  redrawArenaBg();
  if (player) {
    const float m = ARENA.padding + PLAYER.radius;
    player->x = std::clamp(player->x, m, std::max(m, ARENA.width - m));
    player->y = std::clamp(player->y, m, std::max(m, ARENA.height - m));
  }
  // The dim overlay covers twice the arena in each direction.
  if (resultsDim) resultsDim->setDisplaySize(ARENA.width * 2, ARENA.height * 2);
  layoutResults();
  layoutPause();
  refreshHud();
}

// This makes four passes in all: one now and then at 0, 50 and 150 ms.
void PlayScene::reflowForFullscreen() {
  auto step = [this] {
    game().scale().refresh();
    onArenaResize(game().scale().width(), game().scale().height());
  };
  step();
  // The view settles some time after the switch: measure again.
  for (double ms : {0.0, 50.0, 150.0}) time().delayedCall(ms, step);
}

// The first frame with the console open records the pause state, stops physics and zeroes the
// ship's velocity. Audio is paused only if the run was live. This returns true on every frame the
// console is open. After close, physics and audio resume only if the run was unpaused both before
// and now.
bool PlayScene::consoleGate() {
  if (isConsoleOpen()) {
    if (!_consolePaused) {
      // The run holds under the console; a paused run keeps its own pause.
      _consolePaused = true;
      _wasPausedBeforeConsole = isPaused;
      physics().pause();
      if (playerBody) playerBody->velocity = {0, 0};
      if (!isPaused) {
        setMusicPaused(true);
        Sound.pause();
      }
    }
    return true;
  }
  if (_consolePaused) {
    _consolePaused = false;
    if (!_wasPausedBeforeConsole && !isPaused) {
      physics().resume();
      setMusicPaused(false);
      Sound.unpause();
    }
  }
  return false;
}

// The console gate comes first, so the mute and fullscreen keys are dead under the console. Pause
// input is read before the pause check, so the frame that unpauses also plays.
void PlayScene::update(double, double delta) {
  pauseWhenAway();
  if (consoleGate()) {
    refreshHud();
    return;
  }
  if (keys.mute.justDown()) Sound.toggleMute();
  if (keys.fullscreen.justDown()) game().scale().toggleFullscreen();
  if (gameOver) {
    updateMusic(level(), delta);
    updateResults();
    refreshHud();
    return;
  }
  updatePauseInput(delta);
  if (isPaused) {
    refreshHud();
    return;
  }

  if (hpFlash) {
    hpFlash->life -= delta;
    if (hpFlash->life <= 0) hpFlash.reset();
  }
  // Elapsed time, and with it the level, advances only in live frames: not under the console,
  // pause or game over.
  elapsedMs += delta;
  updatePlayer(delta);
  updateCombat(delta);
  updateSurge(delta);
  updateWalls(delta);
  updateEnemies(delta);
  updatePickups();
  updateZippers(delta);
  updateCombo(delta);
  updateFloaters(delta);
  updateBursts(delta);
  updateHexHighlight(delta);
  updateMusic(level(), delta);
  redrawWorld();
  refreshHud();
}

void PlayScene::redrawArenaBg() {
  bg->clear();
  drawArenaBackground(*bg, ARENA.width, ARENA.height, ARENA.padding, HEX.size,
                      player ? playerHp : PLAYER.hp);
}

void PlayScene::spawnFloater(float x, float y, int points) {
  TextStyle style;
  style.fontFamily = FONTS.ui;
  style.fontSize = 23;
  style.color = TEXT_COLORS.gold;
  Text* text =
      applyTextShadow(addText(x, y, "+" + formatScore(static_cast<long long>(points)), style),
                      TEXT_COLORS.goldShadow);
  text->setOrigin(0.5f, 0.5f);
  text->setDepth(30);
  // Floaters live 700 ms, rise 0.04 px per ms (28 px in all) and fade with the share of life left.
  // At 350 ms the alpha is 0.5.
  floaters.push_back({x, y, text, 700, 700});
}

void PlayScene::spawnBurst(float x, float y, std::optional<Rgb> color) {
  bursts.push_back({x, y, color.value_or(COLORS.player), 1});
}

void PlayScene::updateFloaters(double delta) {
  for (size_t i = floaters.size(); i-- > 0;) {
    Floater& f = floaters[i];
    f.life -= delta;
    f.y -= static_cast<float>(delta * 0.04);
    f.text->setPosition(f.x, f.y);
    f.text->setAlpha(static_cast<float>(std::max(0.0, f.life / f.maxLife)));
    if (f.life <= 0) {
      f.text->destroy();
      floaters.erase(floaters.begin() + i);
    }
  }
}

void PlayScene::updateBursts(double delta) {
  for (size_t i = bursts.size(); i-- > 0;) {
    // A burst's life runs from 1 down to 0 over 280 ms.
    bursts[i].life -= delta / 280;
    if (bursts[i].life <= 0) bursts.erase(bursts.begin() + i);
  }
}

// create calls this with a delta of 0 to draw the trail once before the first frame.
void PlayScene::updateHexHighlight(double delta) {
  // The trail follows the ship; without one it only fades.
  std::optional<HexCoord> cell;
  if (player) cell = pixelToHex(player->x, player->y, HEX.size);
  hexTrail = updateHexTrail(hexTrail, cell, delta);
  hexFx->clear();
  drawHexTrail(*hexFx, hexTrail, HEX.size, elapsedMs);
}

void PlayScene::redrawWorld() {
  worldGfx->clear();
  for (const Projectile& p : projectiles)
    drawProjectile(*worldGfx, {p.x, p.y, p.vx, p.vy, p.style, p.radius, p.life});
  for (const Enemy& e : enemies)
    drawEnemy(*worldGfx, {e.x, e.y, e.type, e.color, e.radius, e.spin, e.dashMs});
  for (const Core& c : cores)
    drawCore(*worldGfx, {c.x, c.y, coreKindKey(c.kind), c.spawnMs}, elapsedMs);
  for (const Zipper& z : zippers) drawZipper(*worldGfx, {z.q, z.r}, z.ageMs, HEX.size, elapsedMs);
  const Vec2 ship = shipPosition();
  if (isShieldActive()) {
    // A surge radius of 0 falls back to the default shield radius.
    drawShield(*worldGfx, ship.x, ship.y, surge.radius != 0 ? surge.radius : SURGE.shieldRadius,
               elapsedMs);
  } else if (surge.charge > 0 || surge.charging) {
    drawSurgeCharge(*worldGfx, ship.x, ship.y, surge.radius, surge.charge, elapsedMs);
  }
  if (player) {
    ShipLook ship;
    ship.x = player->x;
    ship.y = player->y;
    ship.aimAngle = aimAngle;
    // The ship blinks in 80 ms steps as invulnerability counts down. At 250 ms, floor(250 / 80) =
    // 3 is odd, so the ship is lit; at 170 ms it is 2, so the ship is dim.
    ship.dim = invulnMs > 0 && static_cast<long long>(std::floor(invulnMs / 80)) % 2 == 0;
    ship.gunDisabled = gunDisableMs > 0;
    // The ship's look uses the same buff combination that sets the shot style in tryFire.
    ship.style = projectileStyle(hasBuff("multishot"), hasBuff("firerate"), hasBuff("ricochet"));
    ship.hp = playerHp;
    ship.timeMs = elapsedMs;
    ship.car = _consoleCarMode;
    drawPlayerShip(*worldGfx, ship);
  }
  fxGfx->clear();
  for (const Burst& b : bursts) drawBurst(*fxGfx, b.x, b.y, b.color, static_cast<float>(b.life));
}

}  // namespace korv
