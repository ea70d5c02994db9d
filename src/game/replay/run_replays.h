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

class RunReplays {
 public:
  /// `save` receives each finished replay's bytes and final score.
  RunReplays(Game& game, ReplayRecorder& recorder,
             std::function<void(std::string bytes, uint64_t score)> save);
  /// Saves a run still in progress (the program is closing).
  void close();

 private:
  void finishRun(bool withHash);

  Game& game_;
  ReplayRecorder& recorder_;
  std::function<void(std::string, uint64_t)> save_;
  long long score_ = 0;  ///< the recorded run's score as last seen
};

}  // namespace korv
