// RunReplays: records every run as a replay — from the play scene's start to the run's end
// (or the scene stopping, or the program closing mid-run) — and hands it to the replays folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/replay/replay.h"
#include "engine/replay/replay_platform.h"

namespace korv {

class Game;
class PlayScene;

/// The program version written into replays and required of them.
std::string replayVersion();
/// The state a replay checks, for the running play scene (if any).
StateHash hashRunState(Game& game);
/// Refuses a replay of another version or build; empty when it can be played.
std::string checkReplayCompatible(const ReplayHeader& header);

/// What a run inherits from the runs before it, as its replay's start flags: the console's
/// sv_cheats and the cheat modes left on the play scene.
enum RunStartFlag : uint32_t {
  kStartCheatsEnabled = 1u << 0,
  kStartGod = 1u << 1,
  kStartCarMode = 1u << 2,
  kStartArsenalMode = 1u << 3,
  kStartBfgMode = 1u << 4,
};
/// The flags in force as `play` is about to start a run.
uint32_t runStartFlags(const PlayScene& play);
/// Puts them back before the run's scene is created, as when it was recorded.
void restoreRunStartFlags(PlayScene& play, uint32_t flags);

class RunReplays {
 public:
  /// `save` receives each finished replay's bytes, its final score and whether it may be kept as
  /// the best run (not when a cheat was in force).
  using Save = std::function<void(std::string bytes, uint64_t score, bool mayBeBest)>;
  RunReplays(Game& game, ReplayRecorder& recorder, Save save);
  /// Saves a run still in progress (the program is closing).
  void close();

 private:
  void finishRun(bool withHash);

  Game& game_;
  ReplayRecorder& recorder_;
  Save save_;
  long long score_ = 0;  ///< the recorded run's score as last seen
  uint32_t startFlags_ = 0;
  long long cheatsAtStart_ = 0;  ///< the console's cheat count as the run started
};

}  // namespace korv
