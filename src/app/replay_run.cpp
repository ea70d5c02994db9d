// Playing and verifying replays.
#include "app/replay_run.h"

#include <algorithm>
#include <iostream>

#include "app/program.h"
#include "app/replay_playback.h"
#include "app/replay_viewer.h"
#include "game/replay/run_replays.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

// Plays the whole replay headless. Verifying stops at the first divergence (exit 3); plain
// playback reports it and plays on to the end, then gives the score the replay reached.
int playHeadless(Program& program, ReplayPlayer& player, bool verifying) {
  // The playback starts its run at the next tick, so begin has to come before the first step.
  Playback playback(program, player);
  playback.begin();
  size_t checkpoints = 0;
  long long score = 0;
  while (!playback.done()) {
    // Counted before step, because step moves frame() on; frames whose checkpoint is empty add
    // nothing, and the total is what the verified line reports as state checks.
    checkpoints += !player.replay().frames[playback.frame()].checkpoint.empty();
    // step returns false only on the first divergence, so plain playback prints one message and
    // keeps playing.
    if (!playback.step()) {
      std::cerr << "korvanite: " << playback.divergence() << "\n";
      if (verifying) return 3;
    }
    // Read after every step while a play scene is active; otherwise the last score seen is kept.
    if (const PlayScene* play = activePlayScene()) score = play->score;
  }
  // A verified run reports the score recorded in the header, and a plain one reports the score it
  // saw.
  if (verifying)
    std::cout << "replay verified: " << playback.frames() << " frames, " << checkpoints
              << " state checks, run time " << secondsText(playback.playedMs()) << ", score "
              << player.replay().header.score << "\n";
  else
    std::cout << "replay played: " << playback.frames() << " frames, run time "
              << secondsText(playback.playedMs()) << ", score " << score << "\n";
  return 0;
}

void showInWindow(Program& program, ReplayPlayer& player, Platform& window) {
  ReplayViewer viewer(program, player, window);
  double last = window.nowMs();
  for (;;) {
    const double now = window.nowMs();
    // A gap such as 2000 ms becomes 250, and a clock that went backwards gives 0, so the viewer is
    // never owed a burst of frames.
    const double real = std::clamp(now - last, 0.0, 250.0);
    last = now;
    // last is still updated while minimized, so the time spent minimized is not played afterwards.
    if (window.isMinimized()) {
      window.idle(50);
      continue;
    }
    if (!viewer.frame(real)) return;
  }
}

}  // namespace

int runReplay(const Options& options) {
  std::string error;
  std::optional<Replay> replay = readReplayFile(options.replay, error);
  // Compatibility is checked only for a file that could be read; either failure leaves error
  // non-empty and ends with 2.
  if (replay) error = checkReplayCompatible(replay->header);
  if (!error.empty()) {
    std::cerr << "korvanite: cannot play " << options.replay << ": " << error << "\n";
    return 2;
  }
  Options o = options;
  // The view takes the size recorded in the header.
  o.width = replay->header.view.width, o.height = replay->header.view.height;
  std::unique_ptr<Platform> window = openPlatform(o, o.headless);
  if (!window) return 101;
  ReplayPlayer player(*window, *replay);
  // The program gets the player rather than the window, so its input comes from the replay.
  Program program(o, player, o.headless, false);
  if (o.headless) return playHeadless(program, player, o.verify);
  showInWindow(program, player, *window);
  return 0;
}

}  // namespace korv
