// The ship and its gun inside a running play scene on the headless platform: movement and
// aim from keys and pad, repair presses, invulnerability, fire cadence and shots against
// enemies; plus the pure shot helpers.
#include <gtest/gtest.h>

#include "support/headless_game.h"

#include <cmath>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/input/input_event.h"
#include "engine/physics/arcade.h"
#include "engine/platform/platform.h"
#include "engine/scene/camera.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "game/scenes/play_scene.h"

using namespace korv;

namespace {

// One 60 fps frame in milliseconds; frames() ticks by it.
constexpr double kFrameMs = 1000.0 / 60;

// Each test runs a started play scene in a 960×720 headless game, with enemy spawning held off so
// tests place their own enemies.
struct Run : ::testing::Test {
  test::HeadlessGame headless{960, 720, 1};
  std::unique_ptr<Platform>& platform = headless.platform;
  std::unique_ptr<AudioEngine>& audio = headless.audio;
  Game& game = headless.game;
  PlayScene* play = nullptr;

  // One full frame creates the scene before the spawn timer is pushed out.
  void SetUp() override {
    play = static_cast<PlayScene*>(game.scenes().add(std::make_unique<PlayScene>(), true));
    game.tick(kFrameMs);
    calm();
  }
  // No spawns: the tests place their own enemies.
  void calm() { play->spawnTimerMs = 1e12; }
  // calm() is applied again after every tick, so the spawn timer stays at 1e12 ms.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      game.tick(kFrameMs);
      calm();
    }
  }
  void down(const char* code) { platform->inject(InputEvent::keyDown(code)); }
  void up(const char* code) { platform->inject(InputEvent::keyUp(code)); }
  Vec2 velocity() const { return play->playerBody->velocity; }
  // A still enemy with plenty of hit points.
  Enemy& addEnemy(float x, float y, float radius = 10, int hp = 5) {
    Enemy e;
    // Ids from 1000 plus the current count are distinct within a test, and speed 0 keeps the enemy
    // in place.
    e.id = 1000 + play->enemies.size();
    e.x = x;
    e.y = y;
    e.radius = radius;
    e.hp = hp;
    e.speed = 0;
    play->enemies.push_back(e);
    // The reference points into play->enemies, so it is valid only until that vector next grows.
    return play->enemies.back();
  }
  // Frame numbers (from 1) at which a new shot left the gun.
  std::vector<int> shotFrames(int count) {
    std::vector<int> out;
    for (int f = 1; f <= count; ++f) {
      size_t before = play->projectiles.size();
      frames(1);
      // A frame counts when the projectile list grew during it.
      if (play->projectiles.size() > before) out.push_back(f);
    }
    return out;
  }
};

}  // namespace

TEST_F(Run, ShipStartsCentredWithFullHealth) {
  // The ship starts at the centre of the 960×720 arena with 3 hit points, and its body's
  // half-extent is 14.
  EXPECT_FLOAT_EQ(play->player->x, 480);
  EXPECT_FLOAT_EQ(play->player->y, 360);
  EXPECT_EQ(play->playerHp, 3);
  EXPECT_FALSE(play->isAiming);
  EXPECT_EQ(play->aimAngle, 0);
  EXPECT_TRUE(play->playerBody->collideWorldBounds);
  EXPECT_FLOAT_EQ(play->playerBody->halfExtents().x, 14) << "body the size of the ship";
}

TEST_F(Run, DiagonalKeysMoveAtTopSpeedAndTheShipStaysOnTheFloor) {
  down("KeyW");
  down("KeyD");
  frames(1);
  // The diagonal is normalised: the speed is 220, with each travel component 1/√2 ≈ 0.7071.
  EXPECT_NEAR(std::hypot(velocity().x, velocity().y), 220, 1e-3);
  EXPECT_NEAR(play->playerTravel.x, M_SQRT1_2, 1e-6);
  up("KeyW");
  up("KeyD");
  frames(1);
  EXPECT_EQ(velocity().x, 0);
  // On release the velocity drops to 0, but playerTravel keeps the last direction, up-right.
  EXPECT_NEAR(play->playerTravel.y, -M_SQRT1_2, 1e-6) << "travel keeps the last direction";

  // The ship is kept 38 px inside each edge, so (3, 900) becomes (38, 682).
  play->player->setPosition(3, 900);
  frames(1);
  EXPECT_FLOAT_EQ(play->player->x, 38);
  EXPECT_FLOAT_EQ(play->player->y, 720 - 38);

  play->player->setPosition(900, 700);
  // Shrinking the arena clamps the ship to the new size: 400 − 38 and 300 − 38.
  play->onArenaResize(400.f, 300.f);
  EXPECT_FLOAT_EQ(play->player->x, 400 - 38) << "a shrinking arena puts the ship back";
  EXPECT_FLOAT_EQ(play->player->y, 300 - 38);
}

TEST_F(Run, StickOverridesKeysAndADeadStickLetsKeysMove) {
  platform->inject(InputEvent::padConnected(5, "pad", 4));
  // A full left stick outranks the A key, and the right stick's y of 1 aims at π/2 before ArrowUp
  // does.
  platform->inject(InputEvent::padAxis(5, PadAxes::LeftX, 1));
  platform->inject(InputEvent::padAxis(5, PadAxes::RightY, 1));
  down("KeyA");
  down("ArrowUp");
  frames(1);
  EXPECT_FLOAT_EQ(velocity().x, 220);
  EXPECT_NEAR(play->aimAngle, M_PI / 2, 1e-6) << "right stick aims before the arrows";

  // At 0.1 both sticks count as dead, so the keys take over: A gives −220 and ArrowUp aims at
  // −π/2.
  platform->inject(InputEvent::padAxis(5, PadAxes::LeftX, 0.1f));
  platform->inject(InputEvent::padAxis(5, PadAxes::RightY, 0.1f));
  frames(1);
  EXPECT_FLOAT_EQ(velocity().x, -220);
  EXPECT_NEAR(play->aimAngle, -M_PI / 2, 1e-6);

  // With the arrow released the ship stops aiming, but aimAngle keeps its last value.
  up("ArrowUp");
  frames(1);
  EXPECT_FALSE(play->isAiming);
  EXPECT_NEAR(play->aimAngle, -M_PI / 2, 1e-6) << "the gun keeps pointing where it aimed";
}

TEST_F(Run, FireCadenceIsWholeFramesWithTheOverrunDropped) {
  down("ArrowRight");
  std::vector<int> normal = shotFrames(48);
  // At 60 fps, 180 ms is 10.8 frames, yet the shots come 12 frames apart; 99 ms (5.94 frames)
  // gives 7 apart. The cooldown's overrun is not carried into the next shot.
  EXPECT_EQ(normal, (std::vector<int>{1, 13, 25, 37})) << "180 ms at 60 fps: every 12 frames";
  const Projectile& p = play->projectiles.front();
  // A normal shot flies at 560 px/s along the aim and carries no hitEnemies set.
  EXPECT_FLOAT_EQ(p.vx, 560);
  EXPECT_EQ(p.style, ShotStyle::Normal);
  EXPECT_FALSE(p.hitEnemies.has_value());

  up("ArrowRight");
  // Sixty idle frames let the cooldown run out; the firerate buff is then given an end time far
  // ahead.
  frames(60);
  play->buffs.firerateUntil = 1e9;
  down("ArrowRight");
  std::vector<int> fast = shotFrames(22);
  EXPECT_EQ(fast, (std::vector<int>{1, 8, 15, 22})) << "99 ms: every 7 frames";
  EXPECT_EQ(play->projectiles.back().style, ShotStyle::Rate);
}

TEST_F(Run, ShotLeavesTheMuzzleAndFliesItsLife) {
  // The shot starts at the muzzle, 20 px ahead of the ship's centre at x 480, with radius 5 and a
  // life of 900 ms.
  play->spawnProjectile(0);
  const Projectile& p = play->projectiles.front();
  EXPECT_FLOAT_EQ(p.x, 480 + 20);
  EXPECT_FLOAT_EQ(p.radius, 5);
  EXPECT_DOUBLE_EQ(p.life, 900);
  // At 53 frames (883 ms) the shot is still there; two more frames reach 917 ms and remove it.
  frames(53);  // 883 ms
  EXPECT_EQ(play->projectiles.size(), 1u);
  frames(2);
  EXPECT_TRUE(play->projectiles.empty()) << "gone after 900 ms";
}

TEST_F(Run, MultishotVolleyIsThreeShotsInTheUltimateLookWithAllBuffs) {
  // The first three buff end times are far in the future and the last two are 0; together they
  // give the Ultimate style.
  play->buffs = {1e9, 1e9, 1e9, 0, 0};
  play->tryFire();
  ASSERT_EQ(play->projectiles.size(), 3u);
  // The volley is the centre shot followed by ±0.28 rad; each shot ricochets and starts with an
  // empty hitEnemies set.
  const float angles[] = {0, -0.28f, 0.28f};
  for (int i = 0; i < 3; ++i) {
    const Projectile& p = play->projectiles[i];
    EXPECT_NEAR(std::atan2(p.vy, p.vx), angles[i], 1e-5);
    EXPECT_EQ(p.style, ShotStyle::Ultimate);
    EXPECT_TRUE(p.ricochet);
    EXPECT_TRUE(p.hitEnemies && p.hitEnemies->empty());
  }
  // With the rate buff the cooldown is 99 ms.
  EXPECT_NEAR(play->fireCooldownMs, 99, 1e-9);
}

TEST_F(Run, GunOffAfterRepairFiresNothingButTheCooldownRunsDown) {
  // While gunDisableMs runs, held fire produces no shot, but the 100 ms cooldown still counts down
  // over the 167 ms of 10 frames.
  play->fireCooldownMs = 100;
  play->gunDisableMs = 1000;
  down("ArrowRight");
  frames(10);
  EXPECT_TRUE(play->projectiles.empty());
  EXPECT_LE(play->fireCooldownMs, 0);
}

TEST_F(Run, NormalShotHurtsOnlyTheNewestEnemyItTouches) {
  // Both enemies overlap the shot at the muzzle (x 500); only the later-added one, at index 1,
  // loses a hit point, and the shot is used up.
  Enemy& older = addEnemy(515, 360);
  (void)older;
  addEnemy(518, 360);
  down("ArrowRight");
  frames(1);
  EXPECT_TRUE(play->projectiles.empty()) << "the shot is spent";
  ASSERT_EQ(play->enemies.size(), 2u);
  EXPECT_EQ(play->enemies[0].hp, 5);
  EXPECT_EQ(play->enemies[1].hp, 4);
}

TEST_F(Run, RicochetShotHurtsEachEnemyOnceAndGoesOn) {
  // Radius 20 enemies keep the shot inside each for several frames, yet each is hurt only once;
  // hitEnemies ends with both.
  addEnemy(530, 360, 20);
  addEnemy(600, 360, 20);
  play->spawnProjectile(0, ShotStyle::Bounce, true);
  frames(15);  // through both, several frames of overlap each
  ASSERT_EQ(play->enemies.size(), 2u);
  EXPECT_EQ(play->enemies[0].hp, 4);
  EXPECT_EQ(play->enemies[1].hp, 4);
  ASSERT_EQ(play->projectiles.size(), 1u);
  EXPECT_EQ(play->projectiles[0].hitEnemies->size(), 2u);
}

TEST_F(Run, HeavyShotKillsEveryEnemyItTouchesAndGoesOn) {
  addEnemy(540, 360, 10, 50);
  addEnemy(620, 360, 10, 50);
  // The flag is set only around tryFire, so the next frames use normal firing; a heavy shot puts
  // 720 ms on the cooldown.
  play->_consoleBfgMode = true;
  play->tryFire();
  play->_consoleBfgMode = false;
  ASSERT_EQ(play->projectiles.size(), 1u);
  EXPECT_EQ(play->projectiles[0].style, ShotStyle::Bfg);
  EXPECT_DOUBLE_EQ(play->fireCooldownMs, 720);
  // Both 50-hp enemies die from one heavy shot, and the shot is still flying afterwards.
  frames(20);
  EXPECT_TRUE(play->enemies.empty());
  EXPECT_EQ(play->projectiles.size(), 1u);
}

// With x 26 moving left, the shot crosses the floor's left edge at 24; vx flips, vy stays, and x
// is set to 24 + radius.
TEST_F(Run, RicochetShotComesBackOffTheFloorEdge) {
  play->spawnProjectile(0, ShotStyle::Bounce, true);
  Projectile& p = play->projectiles[0];
  p.x = 26;
  p.y = 300;
  p.vx = -300;
  p.vy = 100;
  frames(1);
  const Projectile& q = play->projectiles[0];
  EXPECT_FLOAT_EQ(q.vx, 300);
  EXPECT_FLOAT_EQ(q.vy, 100);
  EXPECT_FLOAT_EQ(q.x, 24 + 5) << "its edge on the floor's edge";
}

TEST(ShotHelpers, BounceInsideRect) {
  // The bounds span x 0–100 and y 0–50; a ball of radius 5 is pushed back to radius distance from
  // the edge it crossed.
  const Bounds r{0, 100, 0, 50};
  struct Case {
    float x, y, vx, vy;
    bool bounced;
    float ex, ey, evx, evy;
  } cases[] = {
      {-2, 20, -300, 100, true, 5, 20, 300, 100},
      {99, 20, 300, -100, true, 95, 20, -300, -100},
      {50, 1, 10, -40, true, 50, 5, 10, 40},
      {50, 49, 10, 40, true, 50, 45, 10, -40},
      {2, 48, -1, 1, true, 5, 45, 1, -1},  // corner: both axes
      {50, 25, -300, 100, false, 50, 25, -300, 100},
      {5, 25, -300, 100, false, 5, 25, -300, 100},  // touching the edge is inside
  };
  // Each case checks the returned flag and also the position and velocity afterwards; a ball not
  // bounced is left unchanged.
  for (auto& c : cases) {
    Projectile p;
    p.x = c.x, p.y = c.y, p.vx = c.vx, p.vy = c.vy, p.radius = 5;
    EXPECT_EQ(bounceInsideRect(p, r), c.bounced) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(p.x, c.ex);
    EXPECT_FLOAT_EQ(p.y, c.ey);
    EXPECT_FLOAT_EQ(p.vx, c.evx);
    EXPECT_FLOAT_EQ(p.vy, c.evy);
  }
}

// All eight combinations of multishot, rate and ricochet map to a different style.
TEST(ShotHelpers, StyleFromTheBuffs) {
  struct Case {
    bool multi, rate, rico;
    ShotStyle style;
  } cases[] = {
      {true, true, true, ShotStyle::Ultimate},   {false, true, true, ShotStyle::BounceRate},
      {true, false, true, ShotStyle::BounceTri}, {true, true, false, ShotStyle::Combo},
      {false, false, true, ShotStyle::Bounce},   {true, false, false, ShotStyle::Tri},
      {false, true, false, ShotStyle::Rate},     {false, false, false, ShotStyle::Normal},
  };
  for (auto& c : cases)
    EXPECT_EQ(projectileStyle(c.multi, c.rate, c.rico), c.style) << c.multi << c.rate << c.rico;
}

TEST_F(Run, BuffQueriesFollowEndTimesAndArsenalMode) {
  play->buffs.ricochetUntil = 5000;
  // A buff is active strictly before its end time: 4999 is true and 5000 is false.
  EXPECT_TRUE(play->hasBuff("ricochet", 4999));
  EXPECT_FALSE(play->hasBuff("ricochet", 5000));
  EXPECT_FALSE(play->hasBuff("speed", 0));
  EXPECT_FALSE(play->hasAllCores(0));
  // Arsenal mode makes hasAllCores true at any time, yet hasBuff("speed") stays false.
  play->_consoleArsenalMode = true;
  EXPECT_TRUE(play->hasAllCores(1e12));
  EXPECT_FALSE(play->hasBuff("speed"));
  play->_consoleArsenalMode = false;
}

TEST_F(Run, HitsWithinTheInvulnerableWindowAreIgnored) {
  // A hit takes one point, opens a 1575 ms invulnerable window and shakes the camera.
  play->damagePlayer();
  EXPECT_EQ(play->playerHp, 2);
  EXPECT_DOUBLE_EQ(play->invulnMs, 1575);
  EXPECT_TRUE(play->camera().isShaking());
  // 94 frames is 1566.7 ms, still inside the window, so the hit is ignored; one more frame, 1583.3
  // ms, is past it.
  frames(94);  // 1566.7 ms
  play->damagePlayer();
  EXPECT_EQ(play->playerHp, 2);
  frames(1);  // 1583.3 ms
  play->damagePlayer();
  EXPECT_EQ(play->playerHp, 1);
}

TEST_F(Run, TheThirdHitEndsTheRunAndLaterHitsDoNothing) {
  // invulnMs is cleared before each hit so all three count; at 0 hp the run is over, and later
  // hits leave hp at 0.
  for (int i = 0; i < 3; ++i) {
    play->invulnMs = 0;
    play->damagePlayer();
  }
  EXPECT_EQ(play->playerHp, 0);
  EXPECT_TRUE(play->gameOver);
  play->invulnMs = 0;
  play->damagePlayer();
  EXPECT_EQ(play->playerHp, 0);
}

TEST_F(Run, HeldShiftRepairsOnceAndTheCooldownBlocksTheNext) {
  play->playerHp = 1;
  down("ShiftLeft");
  frames(1);
  // A repair restores one point, flashes hp pip 1, disables the gun for 1600 ms and starts a 4500
  // ms cooldown.
  EXPECT_EQ(play->playerHp, 2);
  ASSERT_TRUE(play->hpFlash);
  EXPECT_EQ(play->hpFlash->index, 1);
  EXPECT_DOUBLE_EQ(play->gunDisableMs, 1600);
  EXPECT_DOUBLE_EQ(play->repairCooldownMs, 4500);
  // 300 frames is 5000 ms, longer than the cooldown, yet a held Shift repairs only once.
  frames(300);  // held past the cooldown: still one repair
  EXPECT_EQ(play->playerHp, 2);
  up("ShiftLeft");
  frames(1);

  // A press while the cooldown runs does nothing, and the cooldown keeps falling instead of
  // restarting.
  play->repairCooldownMs = 1000;
  down("ShiftLeft");
  frames(1);
  up("ShiftLeft");
  frames(1);
  EXPECT_EQ(play->playerHp, 2) << "a press during the cooldown does nothing";
  EXPECT_LT(play->repairCooldownMs, 1000) << "and does not restart it";

  play->repairCooldownMs = 0;
  // ShiftRight repairs too.
  down("ShiftRight");
  frames(1);
  up("ShiftRight");
  frames(1);
  EXPECT_EQ(play->playerHp, 3);

  play->repairCooldownMs = 0;
  play->gunDisableMs = 0;
  // At full health a press does not repair, start the cooldown or disable the gun.
  down("ShiftLeft");
  frames(1);
  EXPECT_EQ(play->playerHp, 3);
  EXPECT_LE(play->repairCooldownMs, 0) << "at full health no cooldown starts";
  EXPECT_LE(play->gunDisableMs, 0);
}

TEST_F(Run, TriggersRepairOnAPressToo) {
  platform->inject(InputEvent::padConnected(5, "pad", 4));
  // A trigger value of 0.8 counts as a repair press.
  platform->inject(InputEvent::padButton(5, PadButtons::RT, 0.8f));
  play->playerHp = 2;
  frames(1);
  EXPECT_EQ(play->playerHp, 3);
}
