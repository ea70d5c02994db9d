// Balance tables: every gameplay number in one place, plus the small formulas that turn run
// time into a level and a level into a music intensity. Only ARENA's size changes at run time.
//
// Units: times in ms, distances and radii in arena pixels, speeds in px/s, angles in radians,
// colours 0xRRGGBB. Spatial values are float (like Vec2); times, chances and music values are
// double. Each table's default member values are its contents, so `PlayerTable{}` == PLAYER.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "engine/core/math.h"

namespace korv {

struct ArenaTable {
  float width = 960;      ///< px; start value, replaced by the view width when a run starts
  float height = 720;     ///< px; start value, replaced by the view height
  float padding = 24;     ///< px, inset of the playable floor from each edge
  float minWidth = 320;   ///< px, smallest arena width
  float minHeight = 240;  ///< px, smallest arena height
};

/// The one shared arena record; only `width` and `height` are ever written (to the view size).
inline ArenaTable ARENA{};

struct PlayerTable {
  float radius = 14;              ///< px, ship radius (contact, clamping, drawing)
  float speed = 220;              ///< px/s at full stick or key input
  int hp = 3;                     ///< hit points at run start, and the maximum
  double invulnMs = 1575;         ///< ms of invulnerability after a hit
  double fireIntervalMs = 180;    ///< ms between shots
  float projectileSpeed = 560;    ///< px/s
  float projectileRadius = 5;     ///< px
  double projectileLifeMs = 900;  ///< ms
};
inline constexpr PlayerTable PLAYER{};

struct ComboTable {
  double windowMs = 1200;  ///< ms a combo lasts without a kill
  int maxMultiplier = 8;   ///< highest combo multiplier
  int basePoints = 100;    ///< points of a kill when no score is given
};
inline constexpr ComboTable COMBO{};

struct BuffTable {
  double durationMs = 8000;         ///< ms, length of a core buff
  double fireIntervalMult = 0.55;   ///< factor on the fire interval under the fire-rate buff
  float multishotSpreadRad = 0.28;  ///< rad, angle of each side shot from the aim
};
inline constexpr BuffTable BUFF{};

/// The heavy shot.
struct BfgTable {
  double fireIntervalMs = 720;     ///< ms between heavy shots
  float projectileSpeed = 340;     ///< px/s
  float projectileRadius = 16;     ///< px
  double projectileLifeMs = 1400;  ///< ms
  int damage = 999;                ///< hit points taken from each enemy it touches
};
inline constexpr BfgTable BFG{};

struct ZipperTable {
  double spawnIntervalMs = 9000;    ///< ms, mean time between ambient spawn attempts
  double spawnJitterMs = 4000;      ///< ms, uniform variation either way of the interval
  double ambientSpawnChance = 0.5;  ///< chance 0..1 that an ambient attempt spawns
  int minLevel = 3;                 ///< no zipper spawns below this level
  double lifetimeMs = 16000;        ///< ms, life of a zipper hex
  double popMs = 320;               ///< ms, appear animation; not takeable before it ends
  double boostMs = 20000;           ///< ms of speed boost, restarted by every zipper taken
  float speedMultPerStack = 0.28f;  ///< speed factor is 1 + stacks * this
  int maxStacks = 3;                ///< most boost stacks
  int maxOnScreen = 2;              ///< most zippers at once
  Rgb color = 0xFFE14A;             ///< zipper fill, HUD boost bar
  Rgb colorHot = 0xFFF0A0;          ///< zipper highlights and pickup burst
  Rgb stroke = 0xFFFFFF;            ///< zipper outline
};
inline constexpr ZipperTable ZIPPER{};

/// Colour of each core kind.
struct CoreColors {
  Rgb ricochet = 0x4A8FFF;
  Rgb firerate = 0x5CFF9A;
  Rgb multishot = 0xFF3B4A;
};

struct CoreTable {
  float radius = 14;         ///< px, pickup hex radius
  double dropChance = 0.22;  ///< chance 0..1 that a kill drops a core
  double lifetimeMs = 8000;  ///< ms, life of a dropped core
  CoreColors colors{};       ///< colour by core kind
};
inline constexpr CoreTable CORE{};

/// The five enemy types, in table (and bestiary) order.
enum class EnemyKind : uint8_t { Chaser, Zigzag, Tank, Dasher, Brute };
inline constexpr size_t kEnemyKindCount = 5;

/// One enemy type. Motion fields a type lacks keep the neutral values below, which are also
/// what an enemy of that type starts with (no weave, period 700, no spin, no dash).
struct EnemyType {
  EnemyKind kind = EnemyKind::Chaser;
  std::string_view type;      ///< type key: "chaser", "zigzag", "tank", "dasher", "brute"
  float radius = 0;           ///< px, contact radius
  float speed = 0;            ///< px/s, base speed
  int hp = 0;                 ///< hit points before the ramp bonus
  int score = 0;              ///< base points of a kill
  Rgb color = 0;              ///< body and kill-burst colour
  float zigAmp = 0;           ///< px/s, side speed of the weave
  double zigPeriodMs = 700;   ///< ms, period of the weave
  float spinRadPerSec = 0;    ///< rad/s, drawing spin
  float dashMult = 1;         ///< speed factor while dashing
  double dashMs = 0;          ///< ms, length of a dash
  double dashCooldownMs = 0;  ///< ms, pause between dashes
};

/// ENEMY_TYPES[EnemyKind::Tank], or a range-for over all five in order.
struct EnemyTypesTable {
  std::array<EnemyType, kEnemyKindCount> entries;

  constexpr const EnemyType& operator[](EnemyKind k) const {
    return entries[static_cast<size_t>(k)];
  }
  constexpr auto begin() const { return entries.begin(); }
  constexpr auto end() const { return entries.end(); }
  constexpr size_t size() const { return entries.size(); }
};

inline constexpr EnemyTypesTable ENEMY_TYPES{{{
    {.kind = EnemyKind::Chaser,
     .type = "chaser",
     .radius = 12,
     .speed = 95,
     .hp = 1,
     .score = 100,
     .color = 0xFF5A5A},
    {.kind = EnemyKind::Zigzag,
     .type = "zigzag",
     .radius = 11,
     .speed = 110,
     .hp = 2,
     .score = 150,
     .color = 0xFFCC44,
     .zigAmp = 90,
     .zigPeriodMs = 700},
    {.kind = EnemyKind::Tank,
     .type = "tank",
     .radius = 18,
     .speed = 55,
     .hp = 9,
     .score = 250,
     .color = 0x9B7BFF,
     .spinRadPerSec = 1.6f},
    {.kind = EnemyKind::Dasher,
     .type = "dasher",
     .radius = 13.2f,
     .speed = 125,
     .hp = 2,
     .score = 220,
     .color = 0xFF0A0A,
     .dashMult = 2.35f,
     .dashMs = 280,
     .dashCooldownMs = 1100},
    {.kind = EnemyKind::Brute,
     .type = "brute",
     .radius = 22,
     .speed = 48,
     .hp = 16,
     .score = 400,
     .color = 0xFF7A3D,
     .spinRadPerSec = 0.85f},
}}};

static_assert(
    [] {
      for (size_t i = 0; i < ENEMY_TYPES.size(); ++i)
        if (static_cast<size_t>(ENEMY_TYPES.entries[i].kind) != i) return false;
      return true;
    }(),
    "ENEMY_TYPES entries must sit at their kind's index");

/// The entry of a kind.
constexpr const EnemyType& enemyTypeDef(EnemyKind kind,
                                        const EnemyTypesTable& types = ENEMY_TYPES) {
  return types[kind];
}

/// The entry whose key is `type`, or nullptr when there is none.
constexpr const EnemyType* findEnemyType(std::string_view type,
                                         const EnemyTypesTable& types = ENEMY_TYPES) {
  for (const EnemyType& e : types)
    if (e.type == type) return &e;
  return nullptr;
}

/// The entry whose key is `type`; the chaser for an unknown key.
constexpr const EnemyType& enemyTypeDef(std::string_view type,
                                        const EnemyTypesTable& types = ENEMY_TYPES) {
  const EnemyType* e = findEnemyType(type, types);
  return e ? *e : types[EnemyKind::Chaser];
}

/// One entry of a spawn weight table.
struct SpawnWeight {
  EnemyKind kind;
  double weight;  ///< relative chance
};

struct SpawnTable {
  double rampIntervalMs = 20000;   ///< ms of run time per difficulty ramp
  double baseIntervalMs = 1100;    ///< ms, spawn interval at level 1
  double minIntervalMs = 200;      ///< ms, shortest spawn interval
  int maxOnScreen = 500;           ///< no spawn while this many enemies are alive
  double intervalStepMs = 90;      ///< ms taken off the interval per level above 1
  double lateIntervalStepMs = 55;  ///< ms further taken off per level above 5
  float speedMultPerRamp = 0.08f;  ///< enemy speed factor is 1 + ramp * this
  double hpBonusPerRamp = 0.15;    ///< extra enemy hp is floor(ramp * this)
  /// Type weights up to level 5, in pick order.
  std::array<SpawnWeight, 3> weights{{
      {EnemyKind::Chaser, 0.55},
      {EnemyKind::Zigzag, 0.28},
      {EnemyKind::Tank, 0.17},
  }};
  /// Type weights from level 6, in pick order.
  std::array<SpawnWeight, 5> weightsLate{{
      {EnemyKind::Chaser, 0.26},
      {EnemyKind::Zigzag, 0.2},
      {EnemyKind::Tank, 0.16},
      {EnemyKind::Dasher, 0.22},
      {EnemyKind::Brute, 0.16},
  }};
  int maxDashersOnScreen = 3;  ///< no dasher spawns while this many are alive
};
inline constexpr SpawnTable SPAWN{};

/// A music intensity band: covers levels up to `maxLevel`.
struct MusicBand {
  std::string_view name;  ///< "low", "mid" or "high"
  double maxLevel;        ///< highest level in the band (infinity for the last)
  double intensity;       ///< music intensity 0..1
};

struct LevelsTable {
  double intervalMs = 20000;  ///< ms of run time per level
  /// Bands in ascending order; the first whose maxLevel is not below the level applies.
  std::array<MusicBand, 3> bands{{
      {"low", 3, 0},
      {"mid", 6, 0.5},
      {"high", std::numeric_limits<double>::infinity(), 1},
  }};
};
inline constexpr LevelsTable LEVELS{};

struct InputTable {
  float deadZone = 0.25f;  ///< stick dead zone, stick units 0..1
};
inline constexpr InputTable INPUT{};

struct HexTable {
  float size = 34;                ///< px, arena hex size (centre to corner)
  float splashSize = 40;          ///< px, hex size of the loading and title backgrounds
  float gridAlpha = 0.35f;        ///< alpha 0..1 of the arena grid lines
  float splashGridAlpha = 0.42f;  ///< alpha 0..1 of the loading and title grid lines
  double trailHoldMs = 320;       ///< ms a trail cell stays at full strength after the ship leaves
  double trailFadeMs = 900;       ///< ms it then takes to fade out
  int trailMax = 32;              ///< most trail cells
  Rgb activateFill = 0x2EC8E8;    ///< trail cell fill
  Rgb activateStroke = 0x7CF5FF;  ///< trail cell outline
};
inline constexpr HexTable HEX{};

/// The shield.
struct SurgeTable {
  double chargeMs = 1100;       ///< ms to charge fully
  float minRadius = 48;         ///< px, charge ring radius at no charge
  float maxRadius = 150;        ///< px, charge ring radius at full charge
  double cooldownMs = 1400;     ///< ms of cooldown after the shield deploys
  int unlockKillsBase = 5;      ///< kills (with all three cores) to unlock charging at level 1
  int unlockKillsPerLevel = 1;  ///< more kills needed per level above 1
  int unlockKillsMax = 16;      ///< most kills needed
  double activeMs = 7000;       ///< ms the shield lasts
  double warnLeadMs = 3000;     ///< ms before the end at which the warning sounds
  float shieldRadius = 42;      ///< px, radius of the deployed shield
};
inline constexpr SurgeTable SURGE{};

struct RepairTable {
  int heal = 1;                ///< hit points restored
  double gunDisableMs = 1600;  ///< ms the gun is off after a repair
  double cooldownMs = 4500;    ///< ms until the next repair
};
inline constexpr RepairTable REPAIR{};

struct WallTable {
  int scorePerWall = 5000;    ///< one wall granted per this much score
  float blockRatio = 0.92f;   ///< blocking radius as a fraction of the hex size
  double lifetimeMs = 90000;  ///< ms, life of a placed wall
  Rgb fill = 0x3A4558;        ///< wall fill
  Rgb fillTop = 0x5A6A80;     ///< wall top face
  Rgb stroke = 0xDEE3E7;      ///< wall outline and placement burst
  float strokeAlpha = 0.85f;  ///< alpha 0..1 of the wall outline
};
inline constexpr WallTable WALL{};

// ---- Formulas -------------------------------------------------------------------------------

/// Level for a run time: 1 for negative times, else 1 + floor(elapsed / interval).
/// `intervalMs` must be above 0.
constexpr int levelForElapsed(double elapsedMs, double intervalMs = LEVELS.intervalMs) {
  if (!(elapsedMs >= 0)) return 1;
  return 1 + static_cast<int>(elapsedMs / intervalMs);  // truncation == floor for x >= 0
}

/// The music band of a level (raised to at least 1): the first band whose maxLevel is not
/// below it, else the last. `bands` must not be empty.
constexpr const MusicBand& musicBandForLevel(int level,
                                             std::span<const MusicBand> bands = LEVELS.bands) {
  const double l = level < 1 ? 1 : level;
  for (const MusicBand& b : bands)
    if (b.maxLevel >= l) return b;
  return bands.back();
}

/// Music intensity of a level: 0 for levels 1-3, 0.5 for 4-6, 1 from 7.
constexpr double bandIntensityForLevel(int level, std::span<const MusicBand> bands = LEVELS.bands) {
  return musicBandForLevel(level, bands).intensity;
}

/// Gains of the three music layers for an intensity.
struct LayerMix {
  double low = 0, mid = 0, high = 0;
};

/// Layer gains: intensity clamped to 0..1 as t; low fades out over 0..0.5, mid peaks at 0.5,
/// high fades in over 0.5..1. The gains sum to 1 everywhere.
constexpr LayerMix layerMix(double intensity) {
  const double t = intensity < 0 ? 0 : (intensity > 1 ? 1 : intensity);
  const double away = t > 0.5 ? t - 0.5 : 0.5 - t;
  auto pos = [](double v) { return v > 0 ? v : 0.0; };
  return {pos(1 - 2 * t), pos(1 - 2 * away), pos(2 * t - 1)};
}

/// a + (b - a) * t, unclamped.
constexpr double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}

}  // namespace korv
