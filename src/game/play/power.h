// The run's power records: cores on the floor and the buff timing rules, the surge shield's
// record and its formulas, and the HUD's objects and the state it is drawn from.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "game/balance/balance.h"
#include "game/play/zippers.h"

namespace korv {

class Graphics;
class StateDump;
class Text;
struct Buffs;

// ---- cores and buffs --------------------------------------------------------------------------

enum class CoreKind : uint8_t { Ricochet, Firerate, Multishot };
/// The kinds a drop is drawn from, and the order of the HUD's buff rows.
inline constexpr CoreKind CORE_KINDS[] = {CoreKind::Ricochet, CoreKind::Firerate,
                                          CoreKind::Multishot};
std::string_view coreKindKey(CoreKind kind);
std::optional<CoreKind> findCoreKind(std::string_view key);

/// A core on the floor.
struct Core {
  float x = 0, y = 0;  ///< px, where the enemy died
  CoreKind kind = CoreKind::Ricochet;
  double spawnMs = 0;  ///< run ms of the drop
};

/// One HUD buff row.
struct BuffBar {
  CoreKind kind = CoreKind::Ricochet;
  double progress = 0;  ///< time left as a share of one duration, 0..1
};

/// The until-field of a kind in the buffs record.
double& buffUntil(Buffs& buffs, CoreKind kind);
double buffUntil(const Buffs& buffs, CoreKind kind);

/// max(until, now) + duration: a spent buff starts afresh, a running one gains `duration`.
/// A NaN until counts as 0.
double extendBuffUntil(double until, double now, double duration = BUFF.durationMs);
/// Time left as a share of one duration, clamped to 0..1.
double buffProgress(double until, double now, double duration = BUFF.durationMs);
/// The active buffs with their progress, in CORE_KINDS order.
std::vector<BuffBar> activeBuffBars(const Buffs& buffs, double now,
                                    double duration = BUFF.durationMs);

// ---- surge shield -----------------------------------------------------------------------------

struct Surge {
  bool ready = false;              ///< unlocked: enough counted kills since the last deployment
  int killProgress = 0;            ///< counted kills towards the next unlock
  bool charging = false;           ///< charging this frame
  double holdMs = 0;               ///< ms charged since the last deployment
  double charge = 0;               ///< holdMs / chargeMs, 0..1
  float radius = SURGE.minRadius;  ///< px, charge ring or shield radius
  double cooldownMs = 0;           ///< ms of cooldown left after a deployment
  double activeMs = 0;             ///< ms left of the deployed shield
  bool shieldWarnPlayed = false;   ///< the end warning of this deployment has sounded
};

enum class SurgeStatus : uint8_t { None, Charging, Active };
std::string_view surgeStatusKey(SurgeStatus status);  ///< "active", "charging" or ""

/// Kills needed to unlock at a level (levels below 1 count as 1).
int shieldKillsNeeded(int level, const SurgeTable& table = SURGE);

struct ShieldKill {
  bool ready = false;
  int killProgress = 0;
  bool unlocked = false;  ///< this kill unlocked the shield
};
/// The unlock state after one counted kill at `level`.
ShieldKill countShieldKill(const Surge& surge, int level, const SurgeTable& table = SURGE);

/// value / total clamped to 0..1; 1 when total is 0 or less.
double progressRatio(double value, double total);
/// a + (b - a) * t with t clamped to 0..1.
double lerpClamped(double t, double a, double b);

// ---- HUD --------------------------------------------------------------------------------------

/// Everything the HUD shows, gathered from the play scene each time it is drawn.
struct HudState {
  long long score = 0;
  int level = 1;
  int hp = 0;
  int maxHp = PLAYER.hp;
  int multiplier = 1;
  double comboTimerMs = 0;     ///< ms left in the combo window
  double surgeCharge = 0;      ///< 0..1
  double surgeCooldownMs = 0;  ///< ms
  bool surgeCharging = false;
  bool surgeReady = false;
  double surgeUnlockProgress = 0;  ///< 0..1
  SurgeStatus surgeStatus = SurgeStatus::None;
  bool repairAvailable = false;
  long long wallStock = 0;  ///< walls in hand
  struct Flash {
    int index = 0;
    double life = 0, maxLife = 0;  ///< ms
  };
  std::optional<Flash> hpFlash;
  std::vector<BuffBar> buffBars;
  std::optional<ZipperHud> zipperBoost;
  double timeMs = 0;  ///< run ms, the clock of the blinking texts
};

/// The HUD's objects: fixed to the view at depth 100.
struct Hud {
  Text* scoreText = nullptr;
  Text* levelText = nullptr;
  Text* comboText = nullptr;
  Text* surgeReadyText = nullptr;
  Text* repairReadyText = nullptr;
  Text* wallText = nullptr;
  Text* zipperText = nullptr;
  Graphics* hpGfx = nullptr;
  Graphics* comboGfx = nullptr;
  Graphics* buffGfx = nullptr;
  Graphics* surgeGfx = nullptr;
  Graphics* wallGfx = nullptr;
  Graphics* zipperGfx = nullptr;
  HudState last;      ///< the state it was last drawn from
  float cursorY = 0;  ///< px, where the vertical cursor ended on the last draw
};

/// Redraws the whole HUD from `state`; `viewHeight` places the zipper row.
void updateHud(Hud& hud, const HudState& state, float viewHeight);

/// Registers the runner's `buffs`, `cores`, `surge` and `hud` sections under `play`.
void addPowerDump(StateDump& dump);

}  // namespace korv
