// Simulator throughput: plays seeded bot runs in this process on one thread, headless and
// without drawing, and prints one JSON line — game time over the process's CPU time is the
// speed per core, whatever else the machine is doing.
//
//   sim_throughput [--runs N] [--bot NAME] [--seed S]
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/options.h"
#include "app/program.h"
#include "engine/platform/platform.h"
#include "game/bots/bot_run.h"
#include "game/bots/bots.h"

int main(int argc, char** argv) {
  int runs = 20;
  std::string bot = "stander";
  uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--runs") runs = std::stoi(argv[i + 1]);
    else if (a == "--bot") bot = argv[i + 1];
    else if (a == "--seed") seed = std::stoull(argv[i + 1]);
  }
  if (!korv::makeBot(bot)) {
    std::fprintf(stderr, "no bot '%s'\n", bot.c_str());
    return 2;
  }
  korv::Options options;
  options.headless = true;
  auto platform = korv::openPlatform(options, true);
  korv::Program program(options, *platform, true, false);
  // One short run first so that start-up work is not counted.
  korv::playBotRun(*program.game, bot, seed + runs);

  const std::clock_t cpu0 = std::clock();
  const auto wall0 = std::chrono::steady_clock::now();
  double gameMs = 0;
  long long frames = 0;
  for (int i = 0; i < runs; ++i) {
    korv::RunResult r = korv::playBotRun(*program.game, bot, seed + i);
    gameMs += r.runMs;
    frames += static_cast<long long>(r.runMs / (1000.0 / 60) + 0.5);
  }
  const double cpuS = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wallS =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  std::printf(
      "{\"bot\":\"%s\",\"runs\":%d,\"gameSeconds\":%.1f,\"frames\":%lld,\"cpuSeconds\":%.2f,"
      "\"wallSeconds\":%.2f,\"usPerFrame\":%.1f,\"realTimePerCore\":%.0f}\n",
      bot.c_str(), runs, gameMs / 1000, frames, cpuS, wallS, cpuS * 1e6 / double(frames),
      gameMs / 1000 / cpuS);
  return 0;
}
