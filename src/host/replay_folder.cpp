// The replays folder: atomic writes, the best run and pruning, on a worker thread.
#include "host/replay_folder.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

namespace korv {
namespace fs = std::filesystem;

namespace {

// "run-20261216-163512-003": sorts by time, then by order within the program's second.
std::string runName(unsigned n) {
  // Uses UTC; n is taken modulo 1000, so save 1003 gets the suffix "003".
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char buf[64];
  std::snprintf(buf, sizeof buf, "run-%04d%02d%02d-%02d%02d%02d-%03u", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, n % 1000);
  return buf;
}

// The score in "best-<score>.kvreplay", or nullopt for other names.
std::optional<uint64_t> bestScore(const fs::path& p) {
  const std::string stem = p.stem().string();
  // Only "best-" names with the replay extension count.
  if (p.extension() != ReplayFolder::kExtension || stem.rfind("best-", 0) != 0) return {};
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(stem.data() + 5, stem.data() + stem.size(), v);
  // Everything after "best-" must be digits: "best-12x" and "best-" give nullopt.
  if (ec != std::errc() || end != stem.data() + stem.size()) return {};
  return v;
}

}  // namespace

// The worker starts at once and runs work() until the destructor stops it.
ReplayFolder::ReplayFolder(fs::path dir, std::function<void(const std::string&)> warn)
    : dir_(std::move(dir)), warn_(std::move(warn)), worker_([this] { work(); }) {}

// work returns only once the queue is empty, so saves still queued are written before the join.
ReplayFolder::~ReplayFolder() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

// Returns at once; the file is written later on the worker.
void ReplayFolder::save(std::string bytes, uint64_t score, bool mayBeBest) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(bytes), score, mayBeBest});
  }
  wake_.notify_all();
}

// busy_ covers a job already taken off the queue but still being written.
void ReplayFolder::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ReplayFolder::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping with nothing left
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // The lock is released while writing, so save never waits on the disk.
    lock.unlock();
    write(job);
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

void ReplayFolder::write(const Job& job) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  fs::path path;
  // saved_ grows on each try, so two saves in the same second get -000 and -001, and an existing
  // name is skipped; an error from exists ends the loop with ec set.
  do path = dir_ / (runName(saved_++) + kExtension);
  while (!ec && fs::exists(path, ec));
  if (ec || !writeAtomic(path, job.bytes)) {
    if (warn_) warn_("[replays] could not save the replay in " + dir_.string());
    return;
  }
  // The run file is saved first; the best copy is a second, separate file.
  if (job.mayBeBest) keepBest(job);
  prune();
}

bool ReplayFolder::writeAtomic(const fs::path& path, const std::string& bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.flush();
    if (f) {
      f.close();
      std::error_code ec;
      fs::rename(tmp, path, ec);
      if (!ec) return true;
    }
  }
  std::error_code ignored;
  fs::remove(tmp, ignored);
  return false;
}

void ReplayFolder::keepBest(const Job& job) {
  std::vector<fs::path> old;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    auto score = bestScore(entry.path());
    if (!score) continue;
    // An existing best with an equal or higher score keeps its place: best-500 stays when this run
    // also scored 500.
    if (*score >= job.score) return;  // an equal or better run is kept already
    old.push_back(entry.path());
  }
  // A directory read error leaves the existing best files untouched.
  if (ec) return;
  const fs::path best = dir_ / ("best-" + std::to_string(job.score) + kExtension);
  if (!writeAtomic(best, job.bytes)) {
    if (warn_) warn_("[replays] could not keep the best run in " + dir_.string());
    return;
  }
  // Older best files go only after the new one is written, so a best copy exists at every moment.
  for (const fs::path& p : old) fs::remove(p, ec);
}

void ReplayFolder::prune() {
  std::vector<fs::path> runs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_, ec)) {
    const fs::path& p = entry.path();
    if (p.extension() == kExtension && p.stem().string().rfind("run-", 0) == 0) runs.push_back(p);
  }
  if (ec || runs.size() <= kKeepRuns) return;
  // The names embed the UTC time and counter, so sorting puts the oldest first; all but the newest
  // kKeepRuns runs are removed.
  std::sort(runs.begin(), runs.end());
  for (size_t i = 0; i + kKeepRuns < runs.size(); ++i) fs::remove(runs[i], ec);
}

}  // namespace korv
