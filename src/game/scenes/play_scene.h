// PlayScene: one run of the game. One class whose methods come in groups, one source file
// per group under src/game/play/ (core, player, combat, enemies, spawn, score, results, ...),
// all acting on the fields below. `create` resets a run; `update` gates the frame and then
// steps every system in a fixed order.
#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/scene/tween.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "game/play/walls.h"
#include "game/play/zippers.h"
#include "game/play/power.h"
#include "game/render/shots.h"
#include "game/utils/hex.h"
#include "game/utils/input.h"

namespace korv {

class Graphics;
class Text;
class Container;
class Rectangle;

/// A score floater: rises and fades over its life.
struct Floater {
  float x = 0, y = 0;  ///< px
  Text* text = nullptr;
  double life = 700;     ///< ms left
  double maxLife = 700;  ///< ms
};

/// A burst effect: an expanding ring that lasts 280 ms of play.
struct Burst {
  float x = 0, y = 0;  ///< px
  Rgb color = 0;
  double life = 1;  ///< 1 at creation, falls to 0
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
  float x = 0, y = 0;  ///< px
  float radius = 0;    ///< contact radius, px
  float speed = 0;     ///< base speed, px/s
  int hp = 1;
  int score = 0;  ///< base points of a kill
  Rgb color = 0;
  double age = 0;    ///< ms since spawn
  float zigAmp = 0;  ///< px/s, side speed of the weave
  double zigPeriodMs = 700;
  float phase = 0;  ///< rad, weave phase
  float spin = 0;   ///< rad, drawing rotation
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
  void createPlayer();
  void updatePlayer(double deltaMs);
  /// One hit point back for a moment without the gun; ignored during the cooldown or at full hp.
  void tryRepair();
  /// True for "ricochet", "firerate", "multishot" while held at `time` (default elapsedMs).
  bool hasBuff(std::string_view name, std::optional<double> time = std::nullopt) const;
  bool hasAllCores(std::optional<double> time = std::nullopt) const;
  /// One hit: ignored while invulnerable, shielded or after the run's end.
  void damagePlayer();

  PlayKeys keys;             ///< made by create
  Sprite* player = nullptr;  ///< the ship's physics image (x, y; body velocity)
  ArcadeBody* playerBody = nullptr;
  int playerHp = 3;
  double invulnMs = 0;          ///< ms of invulnerability left
  float aimAngle = 0;           ///< rad, direction of the gun
  bool isAiming = false;        ///< an aim input is held this frame
  double gunDisableMs = 0;      ///< ms the gun stays off
  double repairCooldownMs = 0;  ///< ms until the next repair
  bool repairWasHeld = false;   ///< repair input held in the previous frame
  Vec2 playerTravel;            ///< last non-zero movement direction (length <= 1)

  // ---- weapons (play/combat.cpp) --------------------------------------------------------
  void createCombat();
  void updateCombat(double deltaMs);
  /// One volley toward aimAngle, shaped by the buffs (or a heavy shot in BFG mode).
  void tryFire();
  void tryFireBfg();
  void spawnProjectile(float angle, ShotStyle style = ShotStyle::Normal, bool ricochet = false);
  void spawnBfgProjectile(float angle);
  /// Tests one shot against the enemies; a normal shot that hits is removed at `index`.
  void hitEnemiesWithProjectile(Projectile& shot, size_t index);

  std::vector<Projectile> projectiles;
  double fireCooldownMs = 0;  ///< ms until the gun may fire again

  // ---- enemies and spawning (play/enemies.cpp, play/spawn.cpp) --------------------------
  void createEnemies();
  /// Spawn step, shield contact, then every enemy's motion and contact, last to first.
  void updateEnemies(double deltaMs);
  /// Counts the spawn timer down; when it runs out, spawns one enemy (below the cap).
  void spawnStep(double deltaMs, int ramp, int level);
  /// One enemy of the director's choice at a random edge.
  void spawnEnemy(int ramp, int level);
  /// Appends an enemy of `kind` at (x, y) with its fresh record for `ramp`; returns it.
  Enemy& addEnemy(EnemyKind kind, float x, float y, int ramp);
  void updateEnemyMotion(Enemy& enemy, double deltaMs, float speedFactor);
  void checkEnemyPlayerHit(Enemy& enemy);
  /// px: the shield's radius (or its table radius while that is 0) plus 5.
  float shieldContactRadius() const;
  bool enemyTouchesShield(const Enemy& enemy) const;
  void killEnemiesInShield();
  /// The shield is up (play/surge.cpp).
  bool isShieldActive() const;
  /// One hit point; plays `hit`; kills at 0.
  void hurtEnemy(Enemy& enemy, size_t index);
  /// `amount` hit points, one at a time, while the enemy lives.
  void damageEnemy(Enemy& enemy, int amount);
  /// Index of the enemy with this id, or nullopt.
  std::optional<size_t> enemyIndex(uint64_t id) const;
  /// Ship centre, px (the arena centre before the ship exists).
  Vec2 shipPosition() const;
  std::vector<Enemy> enemies;
  double spawnTimerMs = 400;  ///< ms until the next spawn
  uint64_t nextEnemyId_ = 1;

  // ---- walls (play/walls.cpp) -----------------------------------------------------------
  void createWalls();
  /// Grants, lifetimes, the place input, the ship's push-out and the walls layer.
  void updateWalls(double deltaMs = 16);
  /// Adds walls earned by the score to the stock; one `pickup` however many.
  void syncWallGrants();
  void tickWallLifetimes(double deltaMs);
  /// Drops a wall from the stock behind the ship, when a hex next to it is free.
  void tryPlaceWall();
  void redrawWalls();
  void resolvePlayerAgainstWalls();
  /// Called at the end of each enemy's move.
  void resolveEnemyAgainstWalls(Enemy& enemy);

  std::vector<Wall> walls;        ///< in order of placing
  long long wallsGranted = 0;     ///< walls granted so far in this run
  long long wallStock = 0;        ///< walls in hand
  bool wallPlaceWasHeld = false;  ///< the place input was down last frame
  Graphics* wallGfx = nullptr;    ///< depth 4: placed walls

  // ---- zippers (play/zippers.cpp) -------------------------------------------------------
  void createZippers();
  /// Boost expiry, the spawn clock, zipper ages and entry by the ship.
  void updateZippers(double deltaMs);
  /// Ends an expired boost (all stacks at once).
  void tickZipperBoost();
  /// Factor on the ship's speed from the boost; 1 without one.
  float zipperSpeedMult();
  /// The HUD's boost bar; none without a boost.
  std::optional<ZipperHud> zipperHudState() const;
  /// The boost runs at its most stacks.
  bool zipperBoostMaxed();
  /// A zipper on a random free hex unless a limit refuses; ambient attempts roll a chance.
  std::optional<Zipper> trySpawnZipper(bool ambient = false);
  Zipper spawnZipperAt(int q, int r);
  /// Takes the zipper at `index`: boost, burst, sound and a replacement.
  void activateZipper(size_t index);

  std::vector<Zipper> zippers;  ///< in order of spawning
  double zipperSpawnMs = 0;     ///< ms until the next ambient spawn attempt

  // ---- cores and buffs (play/pickups.cpp) -----------------------------------------------
  void createPickups();
  /// Expiry and collection of the cores on the floor, last to first.
  void updatePickups();
  /// A kill's chance of a core at (x, y).
  void maybeDropCore(float x, float y);
  /// Grants (or lengthens) the buff of a core kind.
  void applyCore(CoreKind kind);
  std::vector<Core> cores;  ///< on the floor, in order of dropping

  // ---- surge shield (play/surge.cpp) ----------------------------------------------------
  void createSurge();
  /// A kill with all three buffs counts towards unlocking the shield.
  void noteKillForSurge();
  /// Cooldown, the shield's time, then charging (or holding a partial charge).
  void updateSurge(double deltaMs);
  /// Deploys a full charge: full hit points, shield music, kills what is inside.
  void activateShield();
  bool canUseShield() const;
  /// 0..1 towards unlocking; 1 when unlocked or fully charged.
  double surgeUnlockProgress() const;
  SurgeStatus surgeHudStatus() const;
  Surge surge;

  // ---- HUD (play/hud.cpp) ---------------------------------------------------------------
  void createHud();
  HudState hudState() const;
  /// Redraws the HUD from the run's state.
  void refreshHud();
  Hud hud;

  // ---- combo and score (play/score.cpp) -------------------------------------------------
  /// Removes the enemy, scores it with the combo, shows a floater and a burst, plays `kill`.
  void killEnemy(Enemy& enemy, size_t index);
  /// Lets the combo window run down by the frame's delta.
  void updateCombo(double deltaMs);

  // ---- run end and results (play/results.cpp) -------------------------------------------
  /// Ends the run once: freezes the ship, records the score, shows the results screen.
  void triggerGameOver();
  /// Builds the hidden results screen.
  void createResults();
  void layoutResults();
  /// The results screen's keyboard and gamepad input, each frame while the run is over.
  void updateResults();
  /// Focus index wrapped into 0..1 (0 AGAIN, 1 QUIT).
  void setResultsFocus(int index);
  void syncResultsFocusUi();
  void restartRun();
  void quitToTitle();

  Container* resultsRoot = nullptr;  ///< depth 200, hidden until the run ends
  Rectangle* resultsDim = nullptr;
  Text* resultsTitle = nullptr;
  Text* resultsScoreLabel = nullptr;
  Text* resultsScore = nullptr;
  Text* resultsBest = nullptr;
  Text* resultsAgain = nullptr;
  Text* resultsQuit = nullptr;
  Rectangle* resultsAgainHit = nullptr;
  Rectangle* resultsQuitHit = nullptr;
  Graphics* resultsFocusRing = nullptr;
  CreditsBlock resultsCredits;
  int resultsFocus = 0;        ///< 0 AGAIN, 1 QUIT
  bool _restartLatch = false;  ///< R held: one press restarts once
  int _menuPadYLatch = 0;      ///< last frame's pad menu direction (-1, 0, 1); shared with pause
  bool _menuConfirmLatch = false;  ///< A was down last frame; shared with pause
  TweenId _againPulse = 0;         ///< the AGAIN pulse tween, 0 when none
  bool _resultsLeaving = false;    ///< a restart or quit was asked for this frame

  // ---- pause menu (play/pause.cpp) ------------------------------------------------------
  /// Builds the hidden menu and resets its fields; last step of create.
  void createPause();
  void layoutPause();
  /// Opens or closes the menu: physics, every music track, the pause/unpause sound. Refused
  /// once the run is over.
  void setPaused(bool paused);
  void togglePause();
  /// Esc and the Start button toggle; while paused, the menu's input. `deltaMs` drives the
  /// volume slide.
  void updatePauseInput(double deltaMs = 16);
  /// Opens the menu when the player left: the window lost focus, or the pad in play went
  /// away with no key held.
  void pauseWhenAway();
  /// Focus index wrapped into 0..2 (0 volume, 1 fullscreen, 2 quit).
  void setPauseFocus(int index);
  void syncPauseFocusUi();
  void syncPauseVolumeUi();
  void syncPauseFullscreenLabel();
  void applyPauseVolumeFromPointer(float pointerX);
  /// Sets the master volume; raising it above 0 also unmutes.
  void setPauseVolume(double volume);
  void nudgePauseVolume(double delta);
  void togglePauseFullscreen();
  void updatePauseNavInput();
  void updatePauseVolumeInput(double deltaMs);
  void updatePauseActivateInput();

  int pauseFocus = 0;                ///< 0 volume, 1 fullscreen, 2 quit
  bool _pauseStartLatch = false;     ///< Start was down last frame
  bool _volDragging = false;         ///< the pointer drags the volume knob
  bool _volPadLeftLatch = false;     ///< d-pad left was down last frame
  bool _volPadRightLatch = false;    ///< d-pad right was down last frame
  float _volTrackLeft = 0;           ///< px, left end of the slider track
  float _volTrackY = 0;              ///< px, centre line of the track
  float _fsRowY = 0, _quitRowY = 0;  ///< px, centres of the two rows

  Container* pauseRoot = nullptr;  ///< depth 180, hidden until paused
  Rectangle* pauseDim = nullptr;
  Text* pauseLabel = nullptr;
  Graphics* pauseFocusRing = nullptr;
  Text* pauseVolLabel = nullptr;
  Rectangle* pauseVolTrackBg = nullptr;
  Rectangle* pauseVolFill = nullptr;
  class Circle* pauseVolKnob = nullptr;
  Text* pauseVolPct = nullptr;
  Rectangle* pauseVolHit = nullptr;
  Text* pauseFsBtn = nullptr;
  Rectangle* pauseFsHit = nullptr;
  Text* pauseQuitBtn = nullptr;
  Rectangle* pauseQuitHit = nullptr;
  Text* pauseHint = nullptr;

 private:
  /// Up and down steps of the menus this frame: W/S and the arrows pressed, or the pad's
  /// vertical direction newly taken (through _menuPadYLatch).
  struct MenuSteps {
    bool up = false, down = false;
  };
  MenuSteps readMenuSteps();
  void createLayers();
  void layoutArena();
  bool consoleGate();
};

/// Sets ARENA's size from the view: whole pixels, never below the minimum.
void fitArenaToView(float width, float height);

/// Registers the pause menu's part of the runner's dump.
void addPauseDump(class StateDump& dump);

// ---- enemies and spawning: formulas ---------------------------------------------------------

/// Difficulty ramp: floor(elapsed / rampIntervalMs), i.e. the level minus 1.
int rampForElapsed(double elapsedMs, const SpawnTable& spawn = SPAWN);
/// Enemy speed factor: 1 + ramp * speedMultPerRamp, without limit.
float speedMultForRamp(int ramp, const SpawnTable& spawn = SPAWN);
/// Extra hit points of an enemy spawned at `ramp`: floor(ramp * hpBonusPerRamp).
int hpBonusForRamp(int ramp, const SpawnTable& spawn = SPAWN);
/// ms between spawns at a level (floored, at least 1); never below minIntervalMs.
double spawnIntervalForLevel(double level, const SpawnTable& spawn = SPAWN);
/// The early weights up to level 5, the late ones above.
std::span<const SpawnWeight> spawnWeightsForLevel(int level, const SpawnTable& spawn = SPAWN);
/// A weighted pick among the level's types less `exclusions`; `random` is uniform in [0, 1).
/// Chaser when nothing is left.
EnemyKind pickEnemyType(const std::function<double()>& random, int level = 1,
                        std::span<const EnemyKind> exclusions = {},
                        const SpawnTable& spawn = SPAWN);

// ---- combo and score: formulas --------------------------------------------------------------

/// What one kill gives: the points and the combo that follows.
struct KillResult {
  long long points = 0;
  int multiplier = 1;
  double timerMs = 0;  ///< ms, the refilled window
};

/// Raises the multiplier (up to the max), scores base points with it, refills the window.
KillResult advanceCombo(const ComboState& combo, int basePoints = COMBO.basePoints,
                        const ComboTable& table = COMBO);
/// Runs the window down by `deltaMs`; a window that reaches 0 ends the combo at once.
ComboState decayCombo(const ComboState& combo, double deltaMs);
/// Open part of the window, 0..1.
double comboTimerFraction(double timerMs, const ComboTable& table = COMBO);
/// Whole digits with comma thousands separators; the sign and fraction are dropped, and a
/// value that is not a finite number counts as 0.
std::string formatScore(double value);
/// The same for a whole score, exact over the full 64 bits.
std::string formatScore(long long value);

// ---- weapons (play/combat.cpp) ------------------------------------------------------------
/// Shot look of the buffs in force.
ShotStyle projectileStyle(bool multishot, bool firerate, bool ricochet);
/// A rectangle in arena px.
struct Bounds {
  float left = 0, right = 0, top = 0, bottom = 0;
};
/// The playable floor: the arena less its padding.
Bounds floorBounds();
/// Keeps the shot's disc inside the rectangle, turning its velocity inward on each axis it
/// crossed; true when it bounced.
bool bounceInsideRect(Projectile& shot, const Bounds& rect = floorBounds());

}  // namespace korv
