// Test-only runner commands ("test ..."): they set up a situation in the running play scene
// without playing to it. Each returns "" on success or an error message.
#include "game/play/test_commands.h"

#include <cmath>
#include <stdexcept>

#include "engine/display/shapes.h"
#include "game/play/walls_zippers_runner.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

float number(const std::string& text) {
  size_t used = 0;
  float v = std::stof(text, &used);
  if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(text);
  return v;
}

// test player X Y: puts the ship at (X, Y) px.
std::string testPlayer(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 3) return "usage: test player X Y";
  if (!play.player) return "no ship";
  play.player->x = number(args[1]);
  play.player->y = number(args[2]);
  return "";
}

double preciseNumber(const std::string& text) {
  size_t used = 0;
  double v = std::stod(text, &used);
  if (used != text.size()) throw std::invalid_argument(text);
  return v;
}

// test enemy TYPE X Y: one enemy of TYPE at (X, Y) px, with the record a spawn would give it.
std::string testEnemy(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 4) return "usage: test enemy TYPE X Y";
  const EnemyType* type = findEnemyType(args[1]);
  if (!type) return "unknown enemy type '" + args[1] + "'";
  play.addEnemy(type->kind, number(args[2]), number(args[3]), rampForElapsed(play.elapsedMs));
  return "";
}

// test elapsed MS: sets the run time (and so the level and the ramp).
std::string testElapsed(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 2) return "usage: test elapsed MS";
  const double ms = preciseNumber(args[1]);
  if (!(ms >= 0)) return "elapsed must be 0 or more";
  play.elapsedMs = ms;
  return "";
}

// test score N: sets the run's score.
std::string testScore(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 2) return "usage: test score N";
  const double n = preciseNumber(args[1]);
  if (!(n >= 0)) return "score must be 0 or more";
  play.score = static_cast<long long>(n);
  return "";
}

// test core KIND X Y: a core of KIND dropped at (X, Y) px now.
std::string testCore(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 4) return "usage: test core KIND X Y";
  const auto kind = findCoreKind(args[1]);
  if (!kind) return "unknown core kind '" + args[1] + "'";
  play.cores.push_back({number(args[2]), number(args[3]), *kind, play.elapsedMs});
  return "";
}

// test buff KIND MS: that buff (or "all" three) ends MS from now.
std::string testBuff(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 3) return "usage: test buff KIND|all MS";
  const auto kind = findCoreKind(args[1]);
  if (!kind && args[1] != "all") return "unknown buff '" + args[1] + "'";
  const double ms = preciseNumber(args[2]);
  if (!std::isfinite(ms)) return "bad number in: test buff";
  for (CoreKind k : CORE_KINDS)
    if (!kind || k == *kind) buffUntil(play.buffs, k) = play.elapsedMs + ms;
  return "";
}

// test hp N: sets the ship's hit points (1 to full).
std::string testHp(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 2) return "usage: test hp N";
  const double n = preciseNumber(args[1]);
  if (!(n >= 1 && n <= PLAYER.hp) || n != std::floor(n))
    return "hp must be a whole number from 1 to " + std::to_string(PLAYER.hp);
  play.playerHp = static_cast<int>(n);
  play.redrawArenaBg();
  return "";
}

// test shield MS: the shield deploys now, as a full charge does, and stays up MS.
std::string testShield(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 2) return "usage: test shield MS";
  const double ms = preciseNumber(args[1]);
  if (!(ms > 0) || !std::isfinite(ms)) return "the shield's time must be above 0 ms";
  if (!play.isShieldActive()) {
    play.surge.charge = 1;
    play.activateShield();
  }
  play.surge.activeMs = ms;
  return "";
}

// test fill N: spawns enemies as the director would, until N are alive (at most the cap).
std::string testFill(PlayScene& play, const std::vector<std::string>& args) {
  if (args.size() != 2) return "usage: test fill N";
  const double n = preciseNumber(args[1]);
  if (!(n >= 0 && n <= SPAWN.maxOnScreen) || n != std::floor(n))
    return "fill takes a whole number from 0 to " + std::to_string(SPAWN.maxOnScreen);
  const int level = levelForElapsed(play.elapsedMs);
  while (play.enemies.size() < static_cast<size_t>(n))
    play.spawnEnemy(rampForElapsed(play.elapsedMs), level);
  return "";
}

}  // namespace

std::string runPlayTestCommand(PlayScene& play, const std::vector<std::string>& args) {
  if (args.empty()) return "usage: test NAME ...";
  try {
    if (args[0] == "player") return testPlayer(play, args);
    if (args[0] == "enemy") return testEnemy(play, args);
    if (args[0] == "elapsed") return testElapsed(play, args);
    if (args[0] == "score") return testScore(play, args);
    if (args[0] == "core") return testCore(play, args);
    if (args[0] == "buff") return testBuff(play, args);
    if (args[0] == "hp") return testHp(play, args);
    if (args[0] == "shield") return testShield(play, args);
    if (args[0] == "fill") return testFill(play, args);
    if (auto reply = runWallZipperTestCommand(play, args)) return *reply;
  } catch (const std::exception&) {
    return "bad number in: test " + args[0];
  }
  return "unknown test command '" + args[0] + "'";
}

}  // namespace korv
