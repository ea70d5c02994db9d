// Enemies and the spawn director: the ramp and interval curves, type picks, spawn timing and
// caps, the motions, contact-free edge cases and hurting.
#include <cmath>

#include "game/play_fixture.h"

using namespace korv;
using korv::test::PlayFixture;

// The ramp adds one step per 20 s of play, and negative times count as 0. Speed grows by 0.08 per
// step (ramp 5 gives 1.4). The hit point bonus steps up at ramps 7, 14 and 20.
TEST(EnemyRamp, SpeedAndHitPointsFollowTheRamp) {
  struct Case {
    double elapsedMs;
    int ramp;
    float speedMult;
    int hpBonus;
  } cases[] = {{0, 0, 1.0f, 0},       {19999, 0, 1.0f, 0},    {20000, 1, 1.08f, 0},
               {100000, 5, 1.4f, 0},  {139999, 6, 1.48f, 0},  {140000, 7, 1.56f, 1},
               {200000, 10, 1.8f, 1}, {279999, 13, 2.04f, 1}, {280000, 14, 2.12f, 2},
               {400000, 20, 2.6f, 3}, {-50, 0, 1.0f, 0}};
  for (auto c : cases) {
    const int ramp = rampForElapsed(c.elapsedMs);
    EXPECT_EQ(ramp, c.ramp) << c.elapsedMs;
    EXPECT_NEAR(speedMultForRamp(ramp), c.speedMult, 1e-5) << c.elapsedMs;
    EXPECT_EQ(hpBonusForRamp(ramp), c.hpBonus) << c.elapsedMs;
  }
}

// Levels 1 to 5 drop 90 ms each from 1100. Each later level drops 145 ms, down to a floor of 200.
// Levels below 1 act as 1, and a fractional level counts as its whole part (2.7 as 2).
TEST(SpawnDirector, IntervalPerLevel) {
  struct Case {
    double level, ms;
  } cases[] = {{1, 1100}, {2, 1010}, {3, 920},  {4, 830},  {5, 740},   {6, 595},   {7, 450},
               {8, 305},  {9, 200},  {15, 200}, {0, 1100}, {-3, 1100}, {2.7, 1010}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(spawnIntervalForLevel(c.level), c.ms) << c.level;
}

// With a fixed random value, each pick maps to a type's share of the total weight. At level 1 the
// chaser holds the first 0.55 and the tank ends the range. The dasher and brute join only from
// level 6. Excluding every type still gives a chaser.
TEST(SpawnDirector, PicksByWeightWithExclusions) {
  using K = EnemyKind;
  const K noDasher[] = {K::Dasher};
  const K noChaser[] = {K::Chaser};
  const K all[] = {K::Chaser, K::Zigzag, K::Tank, K::Dasher, K::Brute};
  struct Case {
    double r;
    int level;
    std::span<const K> excluded;
    K expect;
  } cases[] = {
      {0, 1, {}, K::Chaser},  // a random value of 0 is the first type
      {0.5499, 1, {}, K::Chaser},      {0.5501, 1, {}, K::Zigzag},
      {0.9999, 1, {}, K::Tank},        {0, 1, noChaser, K::Zigzag},
      {0.999, 5, {}, K::Tank},  // no late types up to level 5
      {0.63, 6, {}, K::Dasher},        {0.9999, 6, {}, K::Brute},
      {0.63, 6, noDasher, K::Tank},  // 0.63 * 0.78 = 0.49 lands in the tank's share
      {0.9999, 6, noDasher, K::Brute}, {0.5, 9, all, K::Chaser},
      {0, 1, all, K::Chaser},
  };
  for (auto& c : cases) {
    const K got = pickEnemyType([&] { return c.r; }, c.level, c.excluded);
    EXPECT_EQ(got, c.expect) << "r " << c.r << " level " << c.level;
  }
}

// The first spawn comes at 400 ms. After each spawn the timer resets to the level's interval, 1100
// ms at level 1.
TEST_F(PlayFixture, FirstSpawnAt400MsThenAtTheLevelsInterval) {
  EXPECT_DOUBLE_EQ(play->spawnTimerMs, 400);
  for (int i = 0; i < 3; ++i) game.tick(100);
  EXPECT_TRUE(play->enemies.empty()) << "300 ms";
  game.tick(100);
  ASSERT_EQ(play->enemies.size(), 1u) << "400 ms";
  EXPECT_DOUBLE_EQ(play->spawnTimerMs, 1100);
  for (int i = 0; i < 10; ++i) game.tick(100);
  EXPECT_EQ(play->enemies.size(), 1u) << "1400 ms";
  game.tick(150);  // overruns by 50 ms: dropped, not carried
  EXPECT_EQ(play->enemies.size(), 2u);
  EXPECT_DOUBLE_EQ(play->spawnTimerMs, 1100);
}

// At 200000 ms the ramp is 10. Every spawn lies on one edge inset by the padding, its radius and 4
// px, within those insets on both axes.
TEST_F(PlayFixture, SpawnsSitOnTheInsetEdges) {
  play->elapsedMs = 200000;
  for (int i = 0; i < 200; ++i) play->spawnEnemy(10, 11);
  for (const Enemy& e : play->enemies) {
    const float in = ARENA.padding + e.radius + 4;
    const bool top = e.y == in, bottom = e.y == ARENA.height - in;
    const bool left = e.x == in, right = e.x == ARENA.width - in;
    ASSERT_TRUE(top || bottom || left || right) << e.x << "," << e.y;
    EXPECT_GE(e.x, in);
    EXPECT_LE(e.x, ARENA.width - in);
    EXPECT_GE(e.y, in);
    EXPECT_LE(e.y, ARENA.height - in);
    EXPECT_EQ(e.hp, enemyTypeDef(e.type).hp + 1) << "ramp 10 adds one hit point";
  }
}

// The screen cap is 500. At the cap, a due timer still resets (to 200 ms here, the shortest
// interval) but adds nothing.
TEST_F(PlayFixture, CapsOnEnemiesAndDashers) {
  for (int i = 0; i < SPAWN.maxOnScreen; ++i) play->addEnemy(EnemyKind::Chaser, 5, 5, 0);
  play->spawnTimerMs = 1;
  play->spawnStep(10, 8, 9);
  EXPECT_EQ(play->enemies.size(), 500u) << "no spawn at the cap";
  EXPECT_DOUBLE_EQ(play->spawnTimerMs, 200) << "the timer still cycles";

  play->enemies.clear();
  for (int i = 0; i < 3; ++i) play->addEnemy(EnemyKind::Dasher, 5, 5, 0);
  for (int i = 0; i < 300; ++i) play->spawnEnemy(5, 6);
  int dashers = 0, brutes = 0;
  for (const Enemy& e : play->enemies) {
    dashers += e.type == EnemyKind::Dasher;
    brutes += e.type == EnemyKind::Brute;
  }
  // With three dashers alive, spawns give no dasher, yet brutes still appear.
  EXPECT_EQ(dashers, 3) << "no fourth dasher while three are alive";
  EXPECT_GT(brutes, 0) << "the other late types share its chance";
}

// A tank at ramp 7 has its base 9 hit points plus a bonus of 1. A new dasher's cooldown is
// expected in [0, 1100) with a 280 ms burst, and each record gets its own id.
TEST_F(PlayFixture, FreshRecordsFollowTheirType) {
  Enemy& tank = play->addEnemy(EnemyKind::Tank, 100, 100, 7);
  EXPECT_EQ(tank.hp, 10);
  EXPECT_EQ(tank.score, 250);
  EXPECT_FLOAT_EQ(tank.spinRadPerSec, 1.6f);
  Enemy& dasher = play->addEnemy(EnemyKind::Dasher, 100, 100, 0);
  EXPECT_GE(dasher.dashCdMs, 0);
  EXPECT_LT(dasher.dashCdMs, 1100);
  EXPECT_DOUBLE_EQ(dasher.dashBurstMs, 280);
  EXPECT_NE(play->enemies[0].id, play->enemies[1].id);
  Enemy& chaser = play->addEnemy(EnemyKind::Chaser, 100, 100, 0);
  EXPECT_EQ(chaser.zigAmp, 0);
  EXPECT_EQ(chaser.zigPeriodMs, 700);
  EXPECT_EQ(chaser.dashMult, 1);
}

// The ramp 10 factor is 1.8, so a chaser at 95 px/s closes at 171 px/s: x goes from 100 to 271 in
// one second, with y unchanged.
TEST_F(PlayFixture, ChaserAtRampTenClosesAt171PxPerSecond) {
  shipAt(900, 300);
  Enemy& e = play->addEnemy(EnemyKind::Chaser, 100, 300, 10);
  play->updateEnemyMotion(e, 1000, speedMultForRamp(10));
  EXPECT_NEAR(e.x, 271, 1e-3);
  EXPECT_FLOAT_EQ(e.y, 300);
}

TEST_F(PlayFixture, ZigzagWeavesAcrossTheLineOfApproach) {
  shipAt(900, 300);
  Enemy& e = play->addEnemy(EnemyKind::Zigzag, 100, 300, 0);
  e.phase = 0;
  // A quarter period in one step: sin = 1, full side speed of 90 px/s, down the screen.
  play->updateEnemyMotion(e, 175, 1);
  // The forward part runs at 110 px/s toward the ship along +x.
  EXPECT_NEAR(e.x, 100 + 110 * 0.175, 1e-3);
  EXPECT_NEAR(e.y, 300 + 90 * 0.175, 1e-3);
}

// The dasher moves at 125 px/s, dashes at 2.35 times that for 280 ms (28 steps of 10 ms), then
// cools down for 1100 ms (110 steps). The frame that starts a dash moves at normal speed, so the
// next fast step is step 140.
TEST_F(PlayFixture, DasherCycle) {
  shipAt(5000, 300);  // far along +x: one direction for the whole test
  Enemy& e = play->addEnemy(EnemyKind::Dasher, 0, 300, 0);
  e.dashCdMs = 0;
  const double dt = 10;
  const float normal = 125 * 0.01f, fast = normal * 2.35f;
  std::vector<float> steps;
  for (int i = 0; i < 1 + 28 + 110 + 1 + 1; ++i) {
    const float before = e.x;
    play->updateEnemyMotion(e, dt, 1);
    steps.push_back(e.x - before);
  }
  EXPECT_NEAR(steps[0], normal, 1e-3) << "the frame that starts a dash moves at normal speed";
  for (int i = 1; i <= 28; ++i) EXPECT_NEAR(steps[i], fast, 1e-3) << i;
  for (int i = 29; i <= 138; ++i) EXPECT_NEAR(steps[i], normal, 1e-3) << i;
  EXPECT_NEAR(steps[139], normal, 1e-3) << "one frame to start the next dash";
  EXPECT_NEAR(steps[140], fast, 1e-3);
  EXPECT_DOUBLE_EQ(e.dashCdMs, 1100) << "the cooldown does not run during a dash";
}

// With the enemy exactly on the ship, the direction to it is zero length. Each motion must leave
// the enemy in place rather than produce NaN.
TEST_F(PlayFixture, EnemyOnTheShipsCentreStaysFinite) {
  shipAt(300, 300);
  for (EnemyKind k : {EnemyKind::Chaser, EnemyKind::Zigzag, EnemyKind::Dasher}) {
    Enemy& e = play->addEnemy(k, 300, 300, 0);
    e.dashCdMs = 0;
    play->updateEnemyMotion(e, 16, 1);
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
    EXPECT_FLOAT_EQ(e.x, 300);
    EXPECT_FLOAT_EQ(e.y, 300);
  }
}

// A tank at ramp 0 has 9 hit points, so hurting it by 1 leaves 8. A kill removes the record, so
// the third enemy moves to index 1, and the tank's id is no longer found. The score is the tank's
// 250 at x2, and its burst takes the tank's colour.
TEST_F(PlayFixture, DamageTakesHitPointsOneAtATimeAndKillsOnce) {
  play->addEnemy(EnemyKind::Chaser, 50, 50, 0);
  play->addEnemy(EnemyKind::Tank, 60, 60, 0);
  play->addEnemy(EnemyKind::Chaser, 70, 70, 0);
  const uint64_t tankId = play->enemies[1].id;

  play->hurtEnemy(play->enemies[1], 1);
  EXPECT_EQ(play->enemies[1].hp, 8);
  play->damageEnemy(play->enemies[1], 999);
  ASSERT_EQ(play->enemies.size(), 2u);
  EXPECT_FALSE(play->enemyIndex(tankId)) << "the tank died";
  EXPECT_EQ(play->enemies[0].hp, 1) << "its neighbours are untouched";
  EXPECT_EQ(play->enemies[1].hp, 1);
  EXPECT_EQ(play->score, 500) << "one kill at x2";
  EXPECT_EQ(play->bursts.size(), 1u);
  EXPECT_EQ(play->bursts[0].color, enemyTypeDef(EnemyKind::Tank).color);
}

// With the shield down, an enemy 10 px from the ship does not count as touching it, and the shield
// kill removes nothing.
TEST_F(PlayFixture, ShieldContactIsInertWhileTheShieldIsDown) {
  shipAt(300, 300);
  play->addEnemy(EnemyKind::Chaser, 300, 310, 0);
  EXPECT_FALSE(play->isShieldActive());
  EXPECT_FALSE(play->enemyTouchesShield(play->enemies[0]));
  play->killEnemiesInShield();
  EXPECT_EQ(play->enemies.size(), 1u);
  // The record's radius (the charge ring's 48 px at rest) plus 5.
  EXPECT_FLOAT_EQ(play->shieldContactRadius(), SURGE.minRadius + 5);
}
