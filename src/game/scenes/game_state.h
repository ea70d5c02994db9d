// GameState: the record that outlives runs — best and last score, in memory only.
#pragma once

namespace korv {

struct GameState {
  int bestScore = 0;  ///< highest final score since the program started
  int lastScore = 0;  ///< final score of the most recent run

  void recordRun(int score) {
    lastScore = score;
    if (score > bestScore) bestScore = score;
  }
};

}  // namespace korv
