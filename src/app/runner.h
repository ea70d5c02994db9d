// The headless runner: plays a script against the real program with no window and no audio
// device. Time moves only by the script's frames, each exactly `dtMs` long.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/script.h"
#include "host/state_dump.h"

namespace korv {

class Game;
class Platform;
class AudioEngine;
class KeyValueStore;
class PromptDialog;

struct RunnerContext {
  Game& game;
  Platform& platform;
  AudioEngine& audio;
  KeyValueStore* store;  ///< null when the store is unavailable
  PromptDialog& prompt;
  const StateDump& dump;
  double dtMs = 1000.0 / 60.0;
  /// Types one line into the developer console and submits it; returns the reply lines.
  std::function<std::vector<std::string>(const std::string&)> console;
  /// Handles "test ..." commands; returns an error message or empty.
  std::function<std::string(const ScriptCommand&)> testCommand;
  /// True while network or update work is in flight (for `settle`).
  std::function<bool()> busy;
};

/// Runs the script; returns the exit code (0, or 2 for a bad script or a failed command).
int runScript(const std::string& scriptText, RunnerContext& ctx, std::ostream& out,
              std::ostream& err);

}  // namespace korv
