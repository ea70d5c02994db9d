// The program: builds the engine, host services and game from the options, then runs either
// the window's frame loop or a headless script.
#pragma once
#include "app/options.h"

namespace korv {

/// Exit codes: 0 fine, 2 bad arguments or script, 101 the window could not be opened or the
/// run failed.
int runProgram(const Options& options);

}  // namespace korv
