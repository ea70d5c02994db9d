// One simulated run: a seeded play scene driven by a bot through the input layer, with the
// tally the simulator reports — kills by kind, cores, shields, walls and what ended it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/balance/balance.h"

namespace korv {

class Game;

struct RunResult {
  uint64_t seed = 0;
  std::string bot;
  long long score = 0;
  double runMs = 0;  ///< run time, ms
  int level = 1;
  std::array<int, kEnemyKindCount> kills{};
  int cores = 0, shields = 0, walls = 0;
  std::string death;  ///< the enemy kind that took the last hit point, or "time limit"
};

/// Plays from the seed with a fresh input state until the run ends or `capMs` of run time
/// pass, in frames of `dtMs`. The bot must exist (makeBot).
RunResult playBotRun(Game& game, const std::string& bot, uint64_t seed,
                     double dtMs = 1000.0 / 60, double capMs = 30 * 60 * 1000.0);

}  // namespace korv
