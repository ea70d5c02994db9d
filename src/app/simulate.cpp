// Simulation: workers (this program again, with --shard) each play every J-th seed and print a
// CSV row per run; the parent gathers the rows in seed order, shows progress and writes the
// reports. A run depends only on its seed and bot, so the split never changes the results.
#include "app/simulate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include "app/program.h"
#include "app/sim_report.h"
#include "engine/core/utf8_path.h"
#include "engine/platform/platform.h"
#include "game/bots/bot_run.h"
#include "game/bots/bots.h"
#include "host/child_process.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Runs shard, shard + jobs, ... of the simulation in this process.
void playShard(const Options& o, int shard, const std::function<void(const RunResult&)>& done) {
  std::unique_ptr<Platform> platform = openPlatform(o, true);
  Program program(o, *platform, true, false);
  const uint64_t base = o.seed.value_or(1);
  for (int i = shard; i < o.simulate; i += o.jobs) done(playBotRun(*program.game, o.bot, base + i));
}

// "[#####.....] 120/1000 runs, 2m10s left", redrawn in place on a terminal.
class Progress {
 public:
  explicit Progress(int total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  void update(int done) {
    if (!stderrIsTerminal()) return;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int width = 30, filled = total_ ? done * width / total_ : width;
    std::string bar(filled, '#');
    bar += std::string(width - filled, '.');
    char line[128];
    if (done > 0) {
      const int left = static_cast<int>(s / done * (total_ - done) + 0.5);
      std::snprintf(line, sizeof line, "\r[%s] %d/%d runs, %dm%02ds left ", bar.c_str(), done,
                    total_, left / 60, left % 60);
    } else {
      std::snprintf(line, sizeof line, "\r[%s] %d/%d runs ", bar.c_str(), done, total_);
    }
    std::cerr << line << (done == total_ ? "\n" : "") << std::flush;
  }

 private:
  int total_;
  std::chrono::steady_clock::time_point start_;
};

// The worker processes' arguments: the same simulation, one shard each.
std::vector<std::string> workerArgs(const Options& o, int shard) {
  std::vector<std::string> args{"--simulate", std::to_string(o.simulate), "--bot", o.bot,
                                "--seed", std::to_string(o.seed.value_or(1)), "--jobs",
                                std::to_string(o.jobs), "--shard", std::to_string(shard),
                                "--size", std::to_string(o.width) + "x" + std::to_string(o.height)};
  if (!o.dataDir.empty()) args.insert(args.end(), {"--data-dir", o.dataDir});
  return args;
}

// Every run, from worker processes (or this one for a single job); empty on failure.
std::vector<RunResult> gather(const Options& o) {
  std::map<uint64_t, RunResult> bySeed;
  std::mutex mutex;
  Progress progress(o.simulate);
  bool bad = false;
  auto add = [&](const RunResult& r) {
    std::lock_guard lock(mutex);
    bySeed[r.seed] = r;
    progress.update(static_cast<int>(bySeed.size()));
  };
  progress.update(0);
  if (o.jobs == 1) {
    playShard(o, 0, add);
  } else {
    std::vector<std::unique_ptr<ChildProcess>> workers;
    for (int shard = 0; shard < o.jobs; ++shard) {
      auto w = ChildProcess::spawnSelf(workerArgs(o, shard), [&](std::string line) {
        if (auto r = parseCsvRow(line)) add(*r);
      });
      if (!w) {
        std::cerr << "korvanite: cannot start a simulation worker\n";
        bad = true;
        break;
      }
      workers.push_back(std::move(w));
    }
    for (auto& w : workers) bad |= w->wait() != 0;
  }
  if (bad || bySeed.size() != static_cast<size_t>(o.simulate)) {
    std::cerr << "korvanite: the simulation lost runs (" << bySeed.size() << " of "
              << o.simulate << " came back)\n";
    return {};
  }
  std::vector<RunResult> runs;
  for (auto& [seed, r] : bySeed) runs.push_back(r);
  return runs;
}

// Makes the report folder and checks a file can be written there, before any run is played;
// the system's reason when not.
std::string prepareOutDir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) {
    const fs::path probe = dir / ".korvanite-write-check";
    errno = 0;
    if (std::ofstream(probe, std::ios::binary))
      fs::remove(probe, ec);
    else
      ec = std::error_code(errno ? errno : EIO, std::generic_category());
  }
  return ec ? "cannot write the reports in " + utf8FromPath(dir) + ": " + ec.message() : "";
}

bool writeReports(const Options& o, const std::vector<RunResult>& runs) {
  const fs::path dir = pathFromUtf8(o.outDir);
  std::ofstream csv(dir / "runs.csv", std::ios::binary);
  csv << csvHeader() << "\n";
  for (const RunResult& r : runs) csv << csvRow(r) << "\n";
  const std::string summary = summarize(runs);
  std::ofstream(dir / "summary.txt", std::ios::binary) << summary;
  FontLibrary fonts;
  loadFonts(fonts);
  const bool plotted = writeSurvivalPlot(runs, fonts, dir / "survival.png");
  csv.close();
  if (!csv || !plotted || !fs::exists(dir / "summary.txt")) {
    std::cerr << "korvanite: cannot write the reports in " << utf8FromPath(dir) << "\n";
    return false;
  }
  std::cout << summary << "wrote " << utf8FromPath(dir / "runs.csv") << ", "
            << utf8FromPath(dir / "summary.txt") << " and " << utf8FromPath(dir / "survival.png")
            << "\n";
  return true;
}

}  // namespace

int runSimulation(const Options& o) {
  if (!makeBot(o.bot)) {
    std::string names;
    for (const std::string& n : botNames()) names += (names.empty() ? "" : ", ") + n;
    std::cerr << "korvanite: no bot '" << o.bot << "' (there are " << names << ")\n";
    return 2;
  }
  if (o.shard >= 0) {
    playShard(o, o.shard, [](const RunResult& r) { std::cout << csvRow(r) << std::endl; });
    return 0;
  }
  if (std::string error = prepareOutDir(pathFromUtf8(o.outDir)); !error.empty()) {
    std::cerr << "korvanite: " << error << "\n";
    return 2;
  }
  std::vector<RunResult> runs = gather(o);
  if (runs.empty()) return 1;
  return writeReports(o, runs) ? 0 : 1;
}

}  // namespace korv
