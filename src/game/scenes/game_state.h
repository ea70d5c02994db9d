// GameState: the record that outlives runs — best and last score, in memory only.
#pragma once

namespace korv {

struct GameState {
  long long bestScore = 0;  ///< highest final score since the program started
  long long lastScore = 0;  ///< final score of the most recent run

  void recordRun(long long score) {
    lastScore = score;
    if (score > bestScore) bestScore = score;
  }
};

}  // namespace korv
