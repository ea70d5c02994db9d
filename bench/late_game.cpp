// Late game: the real program in its window at level 11 with the 500-enemy cap, every buff,
// the shield up, walls, zippers, the HUD, floaters and bursts, set up with the headless
// runner's commands and played by held keys. Prints one JSON line: frame-time statistics over
// the measured play (whole ticks: simulation, drawing, present) and resident memory.
//
//   late_game [--seconds S] [--wall] [--size WxH] [--pixel-ratio R] [--seed N]
//             [--screenshot FILE]
//
// Frames run back to back with a fixed 1/60 s step (no pacing), so S seconds of play take
// 60*S frames; with --wall the run lasts S seconds of the clock instead (memory over a long
// session on a slow machine). Between frames, outside the timing, the enemies are topped up to the
// cap and the shield, buffs, walls and zippers renewed. `rss_mb_*` are sampled every second of
// play: at the end of the first minute, at the end, the highest, and the growth per minute after
// the first (for a flat figure run --seconds 600). `cpu_*` is the game thread's own CPU time per
// frame, which other programs on the machine do not stretch.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/renderer_choice.h"
#include "bench_util.h"
#include "engine/core/random.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/balance/balance.h"
#include "game/scenes/play_scene.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

constexpr double kStepMs = 1000.0 / 60.0;
constexpr int kCap = 500;
const char* const kTypes[] = {"chaser", "zigzag", "tank", "dasher", "brute"};

struct Args {
  double seconds = 60;
  int width = 1280, height = 720;
  float ratio = 1;
  std::string seed = "11";
  std::string screenshot;  ///< PNG of the last frame
  bool wall = false;       ///< --seconds counts the clock's seconds, not play's
};

bool parseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    bool more = i + 1 < argc;
    if (s == "--seconds" && more) {
      a.seconds = std::atof(argv[++i]);
      if (!(a.seconds >= 1)) return false;
    } else if (s == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &a.width, &a.height) != 2 || a.width < 320 ||
          a.height < 240)
        return false;
    } else if (s == "--pixel-ratio" && more) {
      a.ratio = float(std::atof(argv[++i]));
      if (!(a.ratio >= 1 && a.ratio <= 4)) return false;
    } else if (s == "--seed" && more) {
      a.seed = argv[++i];
    } else if (s == "--screenshot" && more) {
      a.screenshot = argv[++i];
    } else if (s == "--wall") {
      a.wall = true;
    } else {
      return false;
    }
  }
  return true;
}

// Commands that bring the enemies back to the cap, entering at the arena's edges.
std::string topUp(const PlayScene& play, int& counter) {
  std::string script;
  const float w = ARENA.width, h = ARENA.height, pad = ARENA.padding + 4;
  for (size_t n = play.enemies.size(); n < size_t(kCap); ++n, ++counter) {
    // A fixed walk around the four edges, so every run is the same.
    float t = float((counter * 37) % 100) / 100.0f;
    float x = 0, y = 0;
    switch (counter % 4) {
      case 0:
        x = pad + t * (w - 2 * pad), y = pad;
        break;
      case 1:
        x = w - pad, y = pad + t * (h - 2 * pad);
        break;
      case 2:
        x = pad + t * (w - 2 * pad), y = h - pad;
        break;
      default:
        x = pad, y = pad + t * (h - 2 * pad);
        break;
    }
    script += "test enemy " + std::string(kTypes[counter % 5]) + " " + std::to_string(x) + " " +
              std::to_string(y) + "\n";
  }
  return script;
}

// Four walls around the ship's start and the two zippers a late run holds at most.
std::string wallsAndZippers(const PlayScene& play) {
  std::string script;
  if (play.walls.empty()) {
    script += "test wallstock 3\n";
    const float xs[] = {0.3f, 0.7f, 0.3f, 0.7f}, ys[] = {0.3f, 0.3f, 0.7f, 0.7f};
    for (int i = 0; i < 4; ++i) {
      HexCoord hx = pixelToHex(xs[i] * ARENA.width, ys[i] * ARENA.height, HEX.size);
      script += "test wall " + std::to_string(hx.q) + " " + std::to_string(hx.r) + "\n";
    }
  }
  if (play.zippers.empty()) {
    HexCoord a = pixelToHex(0.15f * ARENA.width, 0.5f * ARENA.height, HEX.size);
    HexCoord b = pixelToHex(0.85f * ARENA.width, 0.5f * ARENA.height, HEX.size);
    script += "test zipper " + std::to_string(a.q) + " " + std::to_string(a.r) + "\n";
    script += "test zipper " + std::to_string(b.q) + " " + std::to_string(b.r) + "\n";
  }
  return script;
}

// Held keys for frame f: the ship circles (WASD changing every 1.5 s) and turns its fire
// through the four arrows every half second.
std::string steer(int f) {
  static const char* const moves[] = {"KeyD", "KeyS", "KeyA", "KeyW"};
  static const char* const aims[] = {"ArrowRight", "ArrowDown", "ArrowLeft", "ArrowUp"};
  std::string script;
  if (f % 90 == 0)
    script += std::string("key up ") + moves[(f / 90 + 3) % 4] + "\nkey down " +
              moves[(f / 90) % 4] + "\n";
  if (f % 30 == 0)
    script +=
        std::string("key up ") + aims[(f / 30 + 3) % 4] + "\nkey down " + aims[(f / 30) % 4] + "\n";
  return script;
}

int run(int argc, char** argv) {
  Args a;
  if (!parseArgs(argc, argv, a)) {
    std::fprintf(stderr,
                 "usage: late_game [--seconds S] [--wall] [--size WxH] [--pixel-ratio R] "
                 "[--seed N] [--screenshot FILE]\n");
    return 2;
  }
  setenv("SDL_RENDER_VSYNC", "0", 1);  // no frame pacing: measure the frame, not the display
  bench::soundToDummyDevice();
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("korv-late-game-" + std::to_string(getpid()));
  std::string error;
  auto options = parseOptions({"--data-dir", data.string(), "--seed", a.seed, "--size",
                               std::to_string(int(std::lround(a.width * a.ratio))) + "x" +
                                   std::to_string(int(std::lround(a.height * a.ratio)))},
                              error);
  if (!options) return std::fprintf(stderr, "late_game: %s\n", error.c_str()), 2;
  RendererPlan plan;
  auto window = openPlatform(*options, false, &plan);
  if (!window) return 1;
  bench::BenchPlatform platform(std::move(window), a.ratio);
  {
    Program program(*options, platform, false);
    program.settleRenderer(plan);
    Game& game = *program.game;
    std::ostringstream replies;  // the console's answers stay off the JSON line
    // The title screen comes once every sound has loaded.
    while (!game.scenes().isActive("boot")) game.tick(kStepMs);
    // How many frames the sounds took to load varies; the run starts from the seed regardless.
    seedGlobalRandom(std::stoull(a.seed));
    std::string setup =
        "scene start play\nframes 2\nconsole sv_cheats 1\nconsole idkfa\nkey press Backquote\n"
        "test elapsed 200000\n"
        "test buff all 36000000\ntest shield 36000000\nframes 1\n";
    if (program.runScript(setup, replies) != 0) return 1;
    auto* play = dynamic_cast<PlayScene*>(game.scenes().get("play"));
    if (!play) return std::fprintf(stderr, "late_game: no play scene\n"), 1;
    int counter = 0;
    if (program.runScript(wallsAndZippers(*play) + topUp(*play, counter), replies) != 0) return 1;
    // Two seconds to fill the screen with shots, kills and floaters before measuring.
    const int warmup = 120;
    std::vector<double> times, cpu, rss;
    times.reserve(size_t(a.seconds * 60));
    double enemySum = 0, floaterMax = 0, burstMax = 0, start = 0;
    // Seconds of the measured run: of play (60 frames each), or of the clock with --wall.
    auto runSeconds = [&](int f) {
      return a.wall ? (bench::nowMs() - start) / 1000 : double(f - warmup + 1) / 60;
    };
    for (int f = 0; f <= warmup || runSeconds(f - 1) < a.seconds; ++f) {
      if (f == warmup) start = bench::nowMs();
      std::string between = steer(f);
      // Level 11 throughout: the run's clock goes back to the level's start every second.
      if (f % 60 == 0)
        between += wallsAndZippers(*play) + "test elapsed 200000\ntest buff all 36000000\n";
      if (f % 10 == 0) between += topUp(*play, counter);
      const double clockBefore = play->elapsedMs;
      if (!between.empty() && program.runScript(between, replies) != 0) return 1;
      // Dropped cores expire by the run's clock: turning it back must not keep them alive, or
      // the floor fills with cores no real level 11 has (they would live for the whole run).
      for (Core& core : play->cores) core.spawnMs -= clockBefore - play->elapsedMs;
      double t0 = bench::nowMs(), c0 = bench::threadCpuMs();
      game.tick(kStepMs);
      double t1 = bench::nowMs(), c1 = bench::threadCpuMs();
      if (play->gameOver) return std::fprintf(stderr, "late_game: the run ended\n"), 1;
      if (f < warmup) continue;
      times.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
      enemySum += double(play->enemies.size());
      floaterMax = std::max(floaterMax, double(play->floaters.size()));
      burstMax = std::max(burstMax, double(play->bursts.size()));
      if (runSeconds(f) >= double(rss.size() + 1)) rss.push_back(bench::rssMb());
    }
    const int frames = int(times.size());
    if (!a.screenshot.empty() && program.runScript("screenshot " + a.screenshot + "\n", replies))
      return 1;
    bench::FrameStats s(times), c(cpu);
    // Median of each ten seconds of play: shows whether a frame's cost grows over the run.
    std::string byTen;
    for (size_t i = 0; i < times.size(); i += 600) {
      std::vector<double> part(times.begin() + long(i),
                               times.begin() + long(std::min(times.size(), i + 600)));
      char num[32];
      std::snprintf(num, sizeof num, "%s%.2f", i ? "," : "", bench::FrameStats(part).median);
      byTen += num;
    }
    if (rss.empty()) rss.push_back(bench::rssMb());
    double rss60 = rss[std::min(rss.size(), size_t(60)) - 1], rssMax = 0;
    for (double r : rss) rssMax = std::max(rssMax, r);
    double minutesAfter = (double(rss.size()) - 60) / 60;
    double growth = minutesAfter > 0 ? (rss.back() - rss60) / minutesAfter : 0;
    std::printf(
        "{\"seconds\":%g,\"frames\":%d,\"median_ms\":%.3f,\"p95_ms\":%.3f,\"p99_ms\":%.3f,"
        "\"max_ms\":%.3f,\"p99_over_median\":%.2f,\"max_over_median\":%.2f,"
        "\"median_ms_by_10s\":[%s],\"cpu_median_ms\":%.3f,\"cpu_p99_ms\":%.3f,\"cpu_max_ms\":%.3f,"
        "\"level\":%d,"
        "\"enemies_mean\":%.1f,\"floaters_max\":%g,\"bursts_max\":%g,\"walls\":%zu,"
        "\"zippers\":%zu,\"shield\":%s,\"rss_mb_60s\":%.1f,\"rss_mb_end\":%.1f,"
        "\"rss_mb_max\":%.1f,\"rss_growth_mb_per_min\":%.2f,\"size\":\"%dx%d\","
        "\"pixel_ratio\":%g,\"wall\":%s,\"video\":\"%s\",\"loadavg_1m\":%.2f}\n",
        a.seconds, frames, s.median, s.p95, s.p99, s.max, s.p99 / s.median, s.max / s.median,
        byTen.c_str(), c.median, c.p99, c.max, play->level(), enemySum / frames, floaterMax,
        burstMax, play->walls.size(), play->zippers.size(),
        play->isShieldActive() ? "true" : "false", rss60, rss.back(), rssMax, growth, a.width,
        a.height, double(a.ratio), a.wall ? "true" : "false", SDL_GetCurrentVideoDriver(),
        bench::loadAverage());
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return 0;
}

}  // namespace
}  // namespace korv

int main(int argc, char** argv) {
  // The game's renderer probe starts this executable again.
  if (argc == 3 && std::string(argv[1]) == "--probe-renderer")
    return korv::runRendererProbe(argv[2]);
  return korv::run(argc, argv);
}
