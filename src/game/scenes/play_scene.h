// PlayScene: one run of the game. One class whose methods come in groups, one source file
// per group under src/game/play/ (core, player, combat, enemies, spawn, score, results, ...),
// all acting on the fields below. `create` resets a run; `update` gates the frame and then
// steps every system in a fixed order.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "game/balance/balance.h"
#include "game/render/shots.h"
#include "game/utils/hex.h"

namespace korv {

class Graphics;
class Text;

/// A score floater: rises and fades over its life.
struct Floater {
  float x = 0, y = 0;     ///< px
  Text* text = nullptr;
  double life = 700;      ///< ms left
  double maxLife = 700;   ///< ms
};

/// A burst effect: an expanding ring that lasts 280 ms of play.
struct Burst {
  float x = 0, y = 0;  ///< px
  Rgb color = 0;
  double life = 1;     ///< 1 at creation, falls to 0
};

struct ComboState {
  int multiplier = 1;
  double timerMs = 0;  ///< ms left in the combo window
};

/// Buff end times are absolute run times (ms) compared with elapsedMs.
struct Buffs {
  double ricochetUntil = 0, firerateUntil = 0, multishotUntil = 0, speedUntil = 0;
  int speedStacks = 0;
};

/// A HUD hit-point pip flash.
struct HpFlash {
  int index = 0;       ///< 0-based pip
  double life = 0;     ///< ms left
  double maxLife = 0;  ///< ms
};

/// A shot in flight.
struct Projectile {
  float x = 0, y = 0;    ///< px
  float vx = 0, vy = 0;  ///< px/s
  double life = 0;       ///< ms left
  float radius = 0;      ///< hit radius, px
  ShotStyle style = ShotStyle::Normal;
  bool ricochet = false;  ///< bounces off the floor's edges
  bool pierce = false;    ///< passes through enemies (heavy shot)
  int damage = 1;         ///< hit points taken per enemy touched
  /// Ids of enemies this shot already hit (ricochet and piercing shots only).
  std::optional<std::vector<uint64_t>> hitEnemies;
};

/// An enemy; `id` is unique within a run (shots remember whom they hit by it).
struct Enemy {
  uint64_t id = 0;
  EnemyKind type = EnemyKind::Chaser;
  float x = 0, y = 0;   ///< px
  float radius = 0;     ///< contact radius, px
  float speed = 0;      ///< base speed, px/s
  int hp = 1;
  int score = 0;        ///< base points of a kill
  Rgb color = 0;
  double age = 0;       ///< ms since spawn
  float zigAmp = 0;     ///< px/s, side speed of the weave
  double zigPeriodMs = 700;
  float phase = 0;      ///< rad, weave phase
  float spin = 0;       ///< rad, drawing rotation
  float spinRadPerSec = 0;
  float dashMult = 1;
  double dashMs = 0, dashCdMs = 0, dashBurstMs = 0, dashCooldownMs = 0;  ///< ms
};

class Sprite;
class ArcadeBody;

class PlayScene : public Scene {
 public:
  PlayScene() : Scene("play") {}

  void create() override;
  void update(double timeMs, double deltaMs) override;

  // ---- core (play/core.cpp) -------------------------------------------------------------
  void onArenaResize(std::optional<float> width, std::optional<float> height);
  void reflowForFullscreen();
  void redrawArenaBg();
  void updateHexHighlight(double deltaMs);
  void updateFloaters(double deltaMs);
  void updateBursts(double deltaMs);
  void redrawWorld();
  void spawnFloater(float x, float y, int points);
  void spawnBurst(float x, float y, std::optional<Rgb> color = std::nullopt);
  /// Current level of the run.
  int level() const;

  bool isPaused = false;
  bool gameOver = false;
  double elapsedMs = 0;  ///< run time; advances only in frames that run the systems
  long long score = 0;
  ComboState combo;
  std::vector<Floater> floaters;
  std::vector<Burst> bursts;
  Buffs buffs;
  std::optional<HpFlash> hpFlash;
  std::vector<TrailCell> hexTrail;

  Graphics* bg = nullptr;        ///< depth 0: floor, grid, border
  Graphics* hexFx = nullptr;     ///< depth 5: hex highlight trail
  Graphics* worldGfx = nullptr;  ///< depth 10: shots, enemies, ship
  Graphics* fxGfx = nullptr;     ///< depth 20: bursts

  // Console state; the console's cheat flags survive runs (create leaves them).
  bool _consolePaused = false, _wasPausedBeforeConsole = false;
  bool _consoleGod = false, _consoleArsenalMode = false, _consoleBfgMode = false,
       _consoleCarMode = false;

  // ---- ship and repair (play/player.cpp) ------------------------------------------------
  /// True for "ricochet", "firerate", "multishot" while held at `time` (default elapsedMs).
  bool hasBuff(std::string_view name, std::optional<double> time = std::nullopt) const;
  bool hasAllCores(std::optional<double> time = std::nullopt) const;
  void damagePlayer();
  Sprite* player = nullptr;        ///< the ship's physics image (x, y; body velocity)
  ArcadeBody* playerBody = nullptr;
  int playerHp = 3;

  // ---- weapons (play/combat.cpp) --------------------------------------------------------
  std::vector<Projectile> projectiles;

  // ---- enemies and spawning (play/enemies.cpp, play/spawn.cpp) --------------------------
  void hurtEnemy(Enemy& enemy, size_t index);
  void damageEnemy(Enemy& enemy, int amount);
  std::vector<Enemy> enemies;

  // ---- combo and score (play/score.cpp) -------------------------------------------------
  void killEnemy(Enemy& enemy, size_t index);

  // ---- run end and results (play/results.cpp) -------------------------------------------
  void triggerGameOver();

 private:
  void createLayers();
  void layoutArena();
  bool consoleGate();
};

/// Sets ARENA's size from the view: whole pixels, never below the minimum.
void fitArenaToView(float width, float height);

}  // namespace korv
