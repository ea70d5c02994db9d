// Replays from the command line: `--replay FILE` shows a recorded run in the window at its own
// pace (ReplayViewer); with `--headless` it plays the run to its end and prints its score,
// and with `--verify` also checks every state hash.
#pragma once
#include "app/options.h"

namespace korv {

/// Exit codes: 0 played / verified, 2 unreadable or incompatible file, 3 the run diverged,
/// 101 no window.
int runReplay(const Options& options);

}  // namespace korv
