// Playback: plays a replay's frames into a program whose play scene starts at the next tick,
// checking the state hashes as it goes. Shared by the verifier and the viewer.
#pragma once
#include <optional>
#include <string>

#include "engine/replay/replay_platform.h"

namespace korv {

class Program;

/// "12.3 s".
std::string secondsText(double ms);

class Playback {
 public:
  Playback(Program& program, ReplayPlayer& player);
  /// Starts the run from its recorded state at the next tick (again from the first frame when
  /// it played before).
  void begin();
  size_t frame() const { return next_; }
  size_t frames() const { return player_.replay().frames.size(); }
  bool done() const { return next_ >= frames(); }
  double playedMs() const { return playedMs_; }
  const std::string& divergence() const { return divergence_; }
  /// Plays the next frame; false once the run diverged (the first time only).
  bool step();

 private:
  Program& program_;
  ReplayPlayer& player_;
  bool armed_ = false, started_ = false;
  size_t next_ = 0;
  double playedMs_ = 0;
  std::optional<size_t> lastMatch_;
  std::string divergence_;
};

}  // namespace korv
