// Start-up: from process start to the first frame of the title screen with every sound ready
// to play, in the window. Runs itself as a fresh process each time (a cold program, warm file
// cache) and prints one JSON line: the median, min and max of the runs, the split of the
// median run, and the size of the game's executable (every asset is inside it).
//
//   startup [--runs N]
//
// Each run is done twice: as a first start (an empty data folder: the drawing path is not yet
// known, so the window opens on the software path and the renderer probe runs in the
// background) and as a later start (`known_*`: the probe's answer is remembered). A run waits
// for its probe to finish after the measurement, so that it does not load the next run.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/renderer_choice.h"
#include "bench_util.h"
#include "engine/audio/audio_engine.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/audio/sound.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

struct Times {
  double window = 0, program = 0, first = 0, title = 0;  // ms from process start
  double cpu = 0;        // CPU ms of every thread until the title's first frame
  double windowCpu = 0;  // the same until the window is open
  int known = 0;       // the drawing path was remembered
  int ready = 0;       // every sound was in at the title
};

// One start in this process: the program as `korvanite` builds it, run frame by frame.
int child(const std::string& data) {
  bench::soundToDummyDevice();
  std::string error;
  auto options = parseOptions({"--data-dir", data}, error);
  RendererPlan plan;
  auto platform = openPlatform(*options, false, &plan);
  if (!platform) return 1;
  Times t;
  t.window = bench::msSinceProcessStart();
  t.windowCpu = bench::cpuMs();
  t.known = plan.remembered ? 1 : 0;
  bool ready = true;
  {
    Program program(*options, *platform, false);
    program.settleRenderer(plan);
    t.program = bench::msSinceProcessStart();  // store, audio device, fonts, game, services
    Game& game = *program.game;
    while (!game.scenes().isActive("boot")) {
      if (!game.runFrame()) return 1;
      if (t.first == 0) t.first = bench::msSinceProcessStart();  // the loading screen shows
    }
    // runFrame drew and presented the title's first frame.
    t.title = bench::msSinceProcessStart();
    t.cpu = bench::cpuMs();
    for (const char* key : SFX_KEYS) ready = ready && program.audio->cache().exists(key);
    for (const char* key : MUSIC_KEYS) ready = ready && program.audio->cache().exists(key);
    while (program.rendererProbeRunning() && game.runFrame()) {
    }
  }
  std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %d %d\n", t.window, t.program, t.first, t.title,
              t.cpu, t.windowCpu, t.known, ready ? 1 : 0);
  return 0;
}

bool startOnce(const fs::path& data, Times& t) {
  std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --child '" +
                    data.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  bool read = p && std::fscanf(p, "%lf %lf %lf %lf %lf %lf %d %d", &t.window, &t.program,
                               &t.first, &t.title, &t.cpu, &t.windowCpu, &t.known,
                               &t.ready) == 8;
  return p && pclose(p) == 0 && read;
}

// The median run and the spread of a set of runs, as JSON fields named with `prefix`.
std::string summary(std::vector<Times> all, const char* prefix) {
  std::sort(all.begin(), all.end(),
            [](const Times& a, const Times& b) { return a.title < b.title; });
  const Times& mid = all[all.size() / 2];
  char out[512];
  std::snprintf(out, sizeof out,
                "\"%stitle_ms_median\":%.1f,\"%stitle_ms_min\":%.1f,\"%stitle_ms_max\":%.1f,"
                "\"%swindow_ms\":%.1f,\"%sprogram_ms\":%.1f,\"%sloading_screen_ms\":%.1f,"
                "\"%scpu_ms\":%.1f,\"%swindow_cpu_ms\":%.1f",
                prefix, mid.title, prefix, all.front().title, prefix, all.back().title, prefix,
                mid.window, prefix, mid.program, prefix, mid.first, prefix, mid.cpu, prefix, mid.windowCpu);
  return out;
}

int run(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--child" && i + 1 < argc) return child(argv[i + 1]);
    if (a == "--runs" && i + 1 < argc && (runs = std::atoi(argv[++i])) >= 1) continue;
    std::fprintf(stderr, "usage: startup [--runs N]\n");
    return 2;
  }
  const fs::path base = fs::temp_directory_path() / ("korv-startup-" + std::to_string(getpid()));
  const fs::path kept = base / "kept";
  std::vector<Times> first, known;
  bool ready = true, remembered = true;
  Times seed;
  bool ok = startOnce(kept, seed);  // leaves the probe's answer for the known starts
  for (int r = 0; ok && r < runs; ++r) {
    Times a, b;
    ok = startOnce(base / ("first-" + std::to_string(r)), a) && startOnce(kept, b);
    ready = ready && a.ready && b.ready;
    remembered = remembered && !a.known && b.known;
    first.push_back(a);
    known.push_back(b);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  if (!ok) {
    std::fprintf(stderr, "startup: a run failed\n");
    return 1;
  }
  struct stat st {};
  double exeMb = stat(KORV_GAME_EXE, &st) == 0 ? double(st.st_size) / (1024.0 * 1024.0) : -1;
  std::printf("{\"runs\":%d,%s,%s,\"every_sound_ready\":%s,\"renderer_remembered\":%s,"
              "\"exe_mb\":%.2f,\"loadavg_1m\":%.2f}\n",
              runs, summary(first, "").c_str(), summary(known, "known_").c_str(),
              ready ? "true" : "false", remembered ? "true" : "false", exeMb,
              bench::loadAverage());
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
