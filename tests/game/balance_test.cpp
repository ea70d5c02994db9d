// Balance formulas (level curve, music bands, layer mix) and the table values other systems
// lean on.
#include "game/balance/balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace korv {
namespace {

// With the default interval the level is the count of whole 20000 ms steps plus one: 19999.999 ms
// is still level 1 and 20000 ms is level 2. Negative times stay at level 1, and 1e9 ms gives 50000
// steps, so level 50001, which shows the level has no upper cap.
TEST(LevelForElapsed, BoundariesOfTheTwentySecondSteps) {
  struct Case {
    double elapsedMs;
    int level;
  };
  const Case cases[] = {
      {-1, 1},    {-50000, 1}, {0, 1},      {19999, 1},  {19999.999, 1}, {20000, 2},   {39999, 2},
      {40000, 3}, {100000, 6}, {119999, 6}, {120000, 7}, {280000, 15},   {1e9, 50001},
  };
  for (const Case& c : cases) EXPECT_EQ(levelForElapsed(c.elapsedMs), c.level) << c.elapsedMs;
}

// The second argument replaces the default interval. For example, 2500 ms at 500 ms per step is 5
// whole steps, so level 6.
TEST(LevelForElapsed, UsesTheGivenInterval) {
  EXPECT_EQ(levelForElapsed(999, 1000), 1);
  EXPECT_EQ(levelForElapsed(1000, 1000), 2);
  EXPECT_EQ(levelForElapsed(2500, 500), 6);
  EXPECT_EQ(levelForElapsed(-1, 500), 1);
}

// The default bands are levels up to 3 as low (intensity 0), 4 to 6 as mid (0.5), and 7 and above
// as high (1). Levels at or below zero fall into the first band.
TEST(MusicBand, LevelBoundaries) {
  struct Case {
    int level;
    std::string band;
    double intensity;
  };
  const Case cases[] = {
      {-5, "low", 0},  {0, "low", 0},   {1, "low", 0},  {3, "low", 0},
      {4, "mid", 0.5}, {6, "mid", 0.5}, {7, "high", 1}, {1000, "high", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(musicBandForLevel(c.level).name), c.band) << c.level;
    EXPECT_EQ(bandIntensityForLevel(c.level), c.intensity) << c.level;
  }
}

// The band chosen is the first whose maxLevel is at or above the level, so 2 maps to "a" and 3 to
// "b". A level past every maxLevel gets the last band instead of failing.
TEST(MusicBand, CustomBandsFallBackToTheLast) {
  const MusicBand bands[] = {{"a", 2, 0.1}, {"b", 5, 0.7}};
  EXPECT_EQ(musicBandForLevel(0, bands).name, "a");
  EXPECT_EQ(musicBandForLevel(2, bands).name, "a");
  EXPECT_EQ(musicBandForLevel(3, bands).name, "b");
  EXPECT_EQ(musicBandForLevel(9, bands).name, "b");  // past every maxLevel
  EXPECT_EQ(bandIntensityForLevel(9, bands), 0.7);
}

TEST(LayerMix, GainsAcrossTheIntensityRange) {
  struct Case {
    double intensity, low, mid, high;
  };
  const Case cases[] = {
      {-1, 1, 0, 0},       {0, 1, 0, 0}, {0.25, 0.5, 0.5, 0}, {0.5, 0, 1, 0},
      {0.75, 0, 0.5, 0.5}, {1, 0, 0, 1}, {1.5, 0, 0, 1},      {0.1, 0.8, 0.2, 0},
  };
  for (const Case& c : cases) {
    LayerMix m = layerMix(c.intensity);
    EXPECT_NEAR(m.low, c.low, 1e-12) << c.intensity;
    EXPECT_NEAR(m.mid, c.mid, 1e-12) << c.intensity;
    EXPECT_NEAR(m.high, c.high, 1e-12) << c.intensity;
  }
}

TEST(LayerMix, GainsStayInRangeAndSumToOne) {
  // The sweep runs from -0.10 to 1.10 in steps of 0.01, so both clamped ends are covered as well
  // as the interior.
  for (int i = -10; i <= 110; ++i) {
    double t = i / 100.0;
    LayerMix m = layerMix(t);
    EXPECT_NEAR(m.low + m.mid + m.high, 1.0, 1e-12) << t;
    for (double g : {m.low, m.mid, m.high}) {
      EXPECT_GE(g, 0) << t;
      EXPECT_LE(g, 1) << t;
    }
    // Low and high never sound together.
    EXPECT_TRUE(m.low == 0 || m.high == 0) << t;
  }
}

// The result is a + (b - a) * t with t not clamped: 2 + 8 * 1.5 = 14 and 2 + 8 * -0.5 = -2. A
// start larger than the end works the same way.
TEST(Lerp, IsUnclamped) {
  EXPECT_EQ(lerp(2, 10, 0), 2);
  EXPECT_EQ(lerp(2, 10, 1), 10);
  EXPECT_EQ(lerp(2, 10, 0.25), 4);
  EXPECT_EQ(lerp(2, 10, 1.5), 14);
  EXPECT_EQ(lerp(2, 10, -0.5), -2);
  EXPECT_EQ(lerp(10, 2, 0.5), 6);
}

// Each kind's enum value equals its index in ENEMY_TYPES, so lookup by kind and lookup by key must
// return the very same entry. findEnemyType returns null for an unknown key, while enemyTypeDef
// falls back to the chaser entry, the empty key included.
TEST(EnemyTypes, LookupByKeyAndKind) {
  const char* keys[] = {"chaser", "zigzag", "tank", "dasher", "brute"};
  ASSERT_EQ(ENEMY_TYPES.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const EnemyType& e = enemyTypeDef(keys[i]);
    EXPECT_EQ(e.type, keys[i]);
    EXPECT_EQ(static_cast<size_t>(e.kind), i);
    EXPECT_EQ(&enemyTypeDef(e.kind), &e);
    EXPECT_EQ(findEnemyType(keys[i]), &e);
  }
  EXPECT_EQ(findEnemyType("boss"), nullptr);
  EXPECT_EQ(enemyTypeDef("boss").type, "chaser");
  EXPECT_EQ(enemyTypeDef("").type, "chaser");
}

TEST(EnemyTypes, ValuesOtherSystemsDependOn) {
  struct Case {
    EnemyKind kind;
    float radius, speed;
    int hp, score;
    Rgb color;
  };
  // The checks use exact equality, so the Dasher radius 13.2f has to match the table's float
  // literal exactly.
  const Case cases[] = {
      {EnemyKind::Chaser, 12, 95, 1, 100, 0xFF5A5A},
      {EnemyKind::Zigzag, 11, 110, 2, 150, 0xFFCC44},
      {EnemyKind::Tank, 18, 55, 9, 250, 0x9B7BFF},
      {EnemyKind::Dasher, 13.2f, 125, 2, 220, 0xFF0A0A},
      {EnemyKind::Brute, 22, 48, 16, 400, 0xFF7A3D},
  };
  for (const Case& c : cases) {
    const EnemyType& e = ENEMY_TYPES[c.kind];
    EXPECT_EQ(e.radius, c.radius) << e.type;
    EXPECT_EQ(e.speed, c.speed) << e.type;
    EXPECT_EQ(e.hp, c.hp) << e.type;
    EXPECT_EQ(e.score, c.score) << e.type;
    EXPECT_EQ(e.color, c.color) << e.type;
  }
  // Motion traits belong to their own types only; the rest keep neutral values.
  for (const EnemyType& e : ENEMY_TYPES) {
    EXPECT_EQ(e.zigAmp != 0, e.kind == EnemyKind::Zigzag) << e.type;
    EXPECT_EQ(e.dashMult != 1, e.kind == EnemyKind::Dasher) << e.type;
    EXPECT_EQ(e.spinRadPerSec != 0, e.kind == EnemyKind::Tank || e.kind == EnemyKind::Brute)
        << e.type;
    EXPECT_EQ(e.zigPeriodMs, 700) << e.type;
  }
  // Only the Dasher's dash timing is pinned here. Its 2.35 speed multiplier is compared as a
  // float.
  const EnemyType& dasher = ENEMY_TYPES[EnemyKind::Dasher];
  EXPECT_FLOAT_EQ(dasher.dashMult, 2.35f);
  EXPECT_EQ(dasher.dashMs, 280);
  EXPECT_EQ(dasher.dashCooldownMs, 1100);
}

// The early pool holds only the first three kinds in kind order, and the late pool adds dasher and
// brute after them. Each pool's weights must sum to 1 so they act as probabilities.
TEST(SpawnWeights, OrderAndTotals) {
  const EnemyKind early[] = {EnemyKind::Chaser, EnemyKind::Zigzag, EnemyKind::Tank};
  const EnemyKind late[] = {EnemyKind::Chaser, EnemyKind::Zigzag, EnemyKind::Tank,
                            EnemyKind::Dasher, EnemyKind::Brute};
  double sum = 0;
  for (size_t i = 0; i < SPAWN.weights.size(); ++i) {
    EXPECT_EQ(SPAWN.weights[i].kind, early[i]);
    sum += SPAWN.weights[i].weight;
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  sum = 0;
  for (size_t i = 0; i < SPAWN.weightsLate.size(); ++i) {
    EXPECT_EQ(SPAWN.weightsLate[i].kind, late[i]);
    sum += SPAWN.weightsLate[i].weight;
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The dasher's share of the late pool is pinned exactly.
  EXPECT_EQ(SPAWN.weightsLate[3].weight, 0.22);
}

TEST(Tables, KeyValues) {
  // The level and the spawn ramp must advance together.
  EXPECT_EQ(LEVELS.intervalMs, SPAWN.rampIntervalMs);
  EXPECT_EQ(LEVELS.bands.size(), 3u);
  // An infinite maxLevel on the last band means every level finds a band there.
  EXPECT_TRUE(std::isinf(LEVELS.bands.back().maxLevel));

  EXPECT_EQ(PLAYER.hp, 3);
  EXPECT_EQ(PLAYER.radius, 14);
  EXPECT_EQ(PLAYER.invulnMs, 1575);
  EXPECT_EQ(PLAYER.fireIntervalMs, 180);
  EXPECT_EQ(COMBO.windowMs, 1200);
  EXPECT_EQ(COMBO.maxMultiplier, 8);
  EXPECT_EQ(BFG.damage, 999);
  EXPECT_EQ(SPAWN.baseIntervalMs, 1100);
  EXPECT_EQ(SPAWN.maxOnScreen, 500);
  EXPECT_EQ(SURGE.shieldRadius, 42);
  EXPECT_EQ(WALL.scorePerWall, 5000);
  EXPECT_EQ(HEX.size, 34);
  EXPECT_EQ(HEX.trailHoldMs, 320);
  EXPECT_EQ(ZIPPER.minLevel, 3);
  EXPECT_EQ(CORE.colors.ricochet, 0x4A8FFFu);
  EXPECT_EQ(CORE.colors.firerate, 0x5CFF9Au);
  EXPECT_EQ(CORE.colors.multishot, 0xFF3B4Au);
  EXPECT_EQ(REPAIR.cooldownMs, 4500);
  EXPECT_FLOAT_EQ(INPUT.deadZone, 0.25f);
  // ARENA's start size; runs overwrite width and height with the view size.
  EXPECT_EQ(ArenaTable{}.width, 960);
  EXPECT_EQ(ArenaTable{}.height, 720);
  EXPECT_EQ(ARENA.padding, 24);
}

}  // namespace
}  // namespace korv
