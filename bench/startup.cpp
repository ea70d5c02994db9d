// Start-up: from process start to the first frame of the title screen with every sound ready
// to play, in the window. Runs itself as a fresh process each time (a cold program, warm file
// cache) and prints one JSON line: the median, min and max of the runs, the split of the
// median run, and the size of the game's executable (every asset is inside it).
//
//   startup [--runs N]
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "bench_util.h"
#include "engine/audio/audio_engine.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/audio/sound.h"

namespace korv {
namespace {

struct Times {
  double window = 0, program = 0, first = 0, title = 0;  // ms from process start
  double cpu = 0;  // CPU ms of every thread until the title's first frame
};

// One start in this process: the program as `korvanite` builds it, run frame by frame.
int child() {
  bench::soundToDummyDevice();
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("korv-startup-" + std::to_string(getpid()));
  std::string error;
  auto options = parseOptions({"--data-dir", data.string()}, error);
  auto platform = openPlatform(*options, false);
  if (!platform) return 1;
  Times t;
  t.window = bench::msSinceProcessStart();
  bool ready = true;
  {
    Program program(*options, *platform, false);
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
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  std::printf("%.1f %.1f %.1f %.1f %.1f %d\n", t.window, t.program, t.first, t.title, t.cpu,
              ready ? 1 : 0);
  return 0;
}

int run(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--child") return child();
    if (a == "--runs" && i + 1 < argc && (runs = std::atoi(argv[++i])) >= 1) continue;
    std::fprintf(stderr, "usage: startup [--runs N]\n");
    return 2;
  }
  std::vector<Times> all;
  bool ready = true;
  for (int r = 0; r < runs; ++r) {
    std::string cmd = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --child";
    FILE* p = popen(cmd.c_str(), "r");
    Times t;
    int ok = 0;
    bool read = p && std::fscanf(p, "%lf %lf %lf %lf %lf %d", &t.window, &t.program, &t.first,
                                 &t.title, &t.cpu, &ok) == 6;
    if (!p || pclose(p) != 0 || !read) {
      std::fprintf(stderr, "startup: run %d failed\n", r + 1);
      return 1;
    }
    ready = ready && ok;
    all.push_back(t);
  }
  std::sort(all.begin(), all.end(),
            [](const Times& a, const Times& b) { return a.title < b.title; });
  const Times& mid = all[all.size() / 2];
  struct stat st {};
  double exeMb = stat(KORV_GAME_EXE, &st) == 0 ? double(st.st_size) / (1024.0 * 1024.0) : -1;
  std::printf(
      "{\"runs\":%d,\"title_ms_median\":%.1f,\"title_ms_min\":%.1f,\"title_ms_max\":%.1f,"
      "\"window_ms\":%.1f,\"program_ms\":%.1f,\"loading_screen_ms\":%.1f,\"cpu_ms\":%.1f,\"every_"
      "sound_ready\":%s,\"exe_mb\":%.2f,"
      "\"loadavg_1m\":%.2f}\n",
      runs, mid.title, all.front().title, all.back().title, mid.window, mid.program, mid.first,
      mid.cpu, ready ? "true" : "false", exeMb, bench::loadAverage());
  return 0;
}

}  // namespace
}  // namespace korv

int main(int argc, char** argv) {
  return korv::run(argc, argv);
}
