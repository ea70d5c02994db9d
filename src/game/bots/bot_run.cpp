// Driving a run with a bot: the bot's sticks and trigger become pad events from one virtual
// pad, sent only when they change, as a real pad's would be.
#include "game/bots/bot_run.h"

#include <cmath>
#include <unordered_map>

#include "engine/audio/audio_engine.h"
#include "engine/core/portable_math.h"
#include "engine/core/random.h"
#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/replay/replay_platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/bots/bots.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

constexpr int kBotPad = 4242;

class PadDriver {
 public:
  explicit PadDriver(Platform& platform) : platform_(platform) {
    platform.inject(InputEvent::padConnected(kBotPad, "Simulator Pad", 4));
  }
  void apply(const BotControls& c) {
    axis(PadAxes::LeftX, c.move.x);
    axis(PadAxes::LeftY, c.move.y);
    axis(PadAxes::RightX, c.aim ? static_cast<float>(portableCos(*c.aim)) : 0.f);
    axis(PadAxes::RightY, c.aim ? static_cast<float>(portableSin(*c.aim)) : 0.f);
    button(PadButtons::LT, c.repair, repair_);
    button(PadButtons::Y, c.wall, wall_);
  }

 private:
  void axis(int i, float v) {
    if (v == axes_[i]) return;
    axes_[i] = v;
    platform_.inject(InputEvent::padAxis(kBotPad, i, v));
  }
  void button(int b, bool down, bool& was) {
    if (down != was) platform_.inject(InputEvent::padButton(kBotPad, b, down ? 1.f : 0.f));
    was = down;
  }
  Platform& platform_;
  float axes_[4] = {};
  bool repair_ = false, wall_ = false;
};

// Counts what happened between two looks at the run.
class Tally {
 public:
  explicit Tally(RunResult& r) : r_(r) {}
  void observe(const PlayScene& play) {
    std::unordered_map<uint64_t, EnemyKind> now;
    for (const Enemy& e : play.enemies) now[e.id] = e.type;
    for (auto& [id, kind] : alive_)
      if (!now.count(id)) ++r_.kills[static_cast<size_t>(kind)];  // enemies leave only by dying
    alive_ = std::move(now);
    // A core taken starts or extends a buff.
    const Buffs& b = play.buffs;
    for (auto [until, last] : {std::pair{b.ricochetUntil, &buffs_.ricochetUntil},
                               std::pair{b.firerateUntil, &buffs_.firerateUntil},
                               std::pair{b.multishotUntil, &buffs_.multishotUntil}}) {
      if (until > *last) ++r_.cores;
      *last = until;
    }
    const bool shield = play.isShieldActive();
    r_.shields += shield && !shieldUp_;
    shieldUp_ = shield;
    // A wall placed leaves the stock; grants only add to it.
    if (play.wallStock < stock_) r_.walls += static_cast<int>(stock_ - play.wallStock);
    stock_ = play.wallStock;
  }
  // The enemy touching the ship when the last hit point went.
  void noteDeath(const PlayScene& play) {
    const Vec2 ship = play.shipPosition();
    float best = 1e30f;
    for (const Enemy& e : play.enemies) {
      const float dx = e.x - ship.x, dy = e.y - ship.y;
      const float gap = std::sqrt(dx * dx + dy * dy) - e.radius - PLAYER.radius;
      if (gap < best) best = gap, r_.death = std::string(enemyTypeDef(e.type).type);
    }
    if (r_.death.empty()) r_.death = "unknown";
  }

 private:
  RunResult& r_;
  std::unordered_map<uint64_t, EnemyKind> alive_;
  Buffs buffs_;
  bool shieldUp_ = false;
  long long stock_ = 0;
};

}  // namespace

RunResult playBotRun(Game& game, const std::string& botName, uint64_t seed, double dtMs,
                     double capMs) {
  RunResult r;
  r.seed = seed;
  r.bot = botName;
  std::unique_ptr<Bot> bot = makeBot(botName);
  // The same start for every run, whatever ran before: the seed, no input, a fresh scene.
  game.random().seed(seed);
  restoreInput(game, {});
  game.scenes().applyPending();
  game.scenes().stopAll();
  game.scenes().start("play");
  PadDriver pad(game.platform());
  Tally tally(r);
  game.tick(dtMs);
  PlayScene* play = activePlayScene();
  while (play && !play->gameOver && play->elapsedMs < capMs) {
    pad.apply(bot->decide(seeRun(*play), dtMs));
    game.sound().advance(dtMs);  // headless: sounds end and are freed as in play
    game.tick(dtMs);
    play = activePlayScene();
    if (play) tally.observe(*play);
  }
  if (!play) return r;
  r.score = play->score;
  r.runMs = play->elapsedMs;
  r.level = play->level();
  if (play->gameOver) tally.noteDeath(*play);
  else r.death = "time limit";
  return r;
}

}  // namespace korv
