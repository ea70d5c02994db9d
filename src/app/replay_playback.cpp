// Playing a replay's frames and checking its state hashes.
#include "app/replay_playback.h"

#include <cstdio>

#include "app/program.h"
#include "engine/scene/scene_manager.h"
#include "game/replay/run_replays.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

// Differing fields of a checkpoint, comma-separated.
std::string differingFields(const StateHash& now, const std::vector<uint32_t>& recorded) {
  std::string out;
  // Compares field by field up to the shorter of the two lists; names come from the current hash.
  for (size_t i = 0; i < now.values.size() && i < recorded.size(); ++i)
    if (now.values[i] != recorded[i]) out += (out.empty() ? "" : ", ") + now.names[i];
  return out;
}

}  // namespace

std::string secondsText(double ms) {
  char buf[32];
  // One decimal: 12345 ms gives "12.3 s".
  std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000);
  return buf;
}

Playback::Playback(Program& program, ReplayPlayer& player) : program_(program), player_(player) {
  program.game->scenes().creating.connect([this](Scene& s) {
    // Only the first "play" scene after begin() starts the replay's run; disarming here keeps
    // later play scenes from starting it again.
    if (s.key() != "play" || !armed_) return;
    armed_ = false;
    started_ = true;
    player_.beginRun(*program_.game);
    restoreRunStartFlags(static_cast<PlayScene&>(s), player_.replay().header.startFlags);
  });
}

// Must be called before step(); it restarts the frame index, time and comparison state.
void Playback::begin() {
  program_.startScene("play");
  armed_ = true;
  started_ = false;
  next_ = 0;
  playedMs_ = 0;
  lastMatch_.reset();
  divergence_.clear();
}

bool Playback::step() {
  // Indexes the frames without a bounds check, so the caller keeps next_ below the frame count.
  const ReplayFrame& f = player_.replay().frames[next_];
  player_.prepareFrame(next_);
  // Audio advances by the same recorded delta as the game tick, as in live play.
  program_.audio->advance(f.deltaMs);  // headless: sounds end and are freed as in play
  program_.game->tick(f.deltaMs);
  playedMs_ += f.deltaMs;
  ++next_;
  // The play scene must have been created by the first tick, or the replay cannot be checked at
  // all.
  if (!started_) {
    divergence_ = "the run did not start";
    return false;
  }
  // Frames without a checkpoint pass, and once a divergence is recorded later frames are played
  // without further comparison.
  if (f.checkpoint.empty() || !divergence_.empty()) return true;
  StateHash now = hashRunState(*program_.game);
  if (now.values == f.checkpoint) {
    lastMatch_ = next_ - 1;
    return true;
  }
  // next_ was already advanced, so next_ - 1 is the frame just played; the message names it, the
  // run time, the last matching frame and the differing fields.
  divergence_ = "the replay diverges at frame " + std::to_string(next_ - 1) + " (run time " +
                secondsText(playedMs_) + "; it matched at frame " +
                (lastMatch_ ? std::to_string(*lastMatch_) : std::string("0, the start")) +
                "): " + differingFields(now, f.checkpoint);
  return false;
}

}  // namespace korv
