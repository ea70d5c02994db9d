// The program's ways to run: the window, the headless runner, replays and the simulator.
#include "app/app.h"

#include <iostream>

#include "app/program.h"
#include "app/renderer_choice.h"
#include "app/replay_run.h"
#include "app/simulate.h"
#include "engine/core/random.h"
#include "engine/core/utf8_path.h"
#include "engine/platform/platform.h"
#include "engine/replay/replay_platform.h"
#include "game/replay/run_replays.h"
#include "host/replay_folder.h"
#include "host/system/system.h"

namespace korv {

// The probe, the simulation and a replay each return before any platform is opened; only the
// window and headless runs reach the recorder.
int runProgram(const Options& options) {
  if (options.seed) seedGlobalRandom(*options.seed);
  if (!options.platformName.empty()) setPlatformNameOverride(options.platformName);
  if (!options.probeRenderer.empty())
    return runRendererProbe(pathFromUtf8(options.probeRenderer));
  if (options.simulate) return runSimulation(options);
  if (!options.replay.empty()) return runReplay(options);
  if (options.headless && options.script.empty()) {
    std::cerr << "korvanite: --headless needs --script FILE (or - for stdin)\n";
    return 2;
  }

  RendererPlan plan;
  std::unique_ptr<Platform> platform = openPlatform(options, options.headless, &plan);
  // 101 is returned when openPlatform gives no platform.
  if (!platform) return 101;
  // Every run is recorded between the game and the platform, and kept in the data folder.
  ReplayRecorder recorder(*platform);
  Program program(options, recorder, options.headless);
  program.settleRenderer(plan);
  ReplayFolder folder(program.dataDir / "replays", program.host.warn);
  // RunReplays is handed the recorder and saves each finished run's bytes into replays/, with its
  // score and whether it was a best.
  RunReplays replays(*program.game, recorder,
                     [&folder](std::string bytes, uint64_t score, bool best) {
                       folder.save(std::move(bytes), score, best);
                     });

  int code = 0;
  if (options.headless)
    code = program.runScriptFile(options.script);
  else
    program.runWindow();
  // close() is called after either the script or the window loop returns, before the exit code is
  // passed back.
  replays.close();
  return code;
}

}  // namespace korv
