// The simulator: `--simulate N` plays N seeded runs with a bot, headless and without drawing,
// split over worker processes, and writes a CSV row per run, a summary and a survival plot.
#pragma once
#include "app/options.h"

namespace korv {

/// Exit codes: 0 done, 2 bad options, 1 a worker or an output file failed.
int runSimulation(const Options& options);

}  // namespace korv
