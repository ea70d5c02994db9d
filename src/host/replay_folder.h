// ReplayFolder: the replays kept in the data folder — the last 20 runs plus the best-scoring
// one. Files are written on a worker thread, each through a temporary file and a rename, so a
// crash or a full disk never leaves half a replay; a failure costs only that replay.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korv {

class ReplayFolder {
 public:
  static constexpr size_t kKeepRuns = 20;
  static constexpr const char* kExtension = ".kvreplay";

  /// `dir` is the replays folder (made on the first save); `warn` gets one line per failure.
  ReplayFolder(std::filesystem::path dir, std::function<void(const std::string&)> warn);
  /// Finishes the writes still queued.
  ~ReplayFolder();

  /// Queues a run's replay: `run-<time>-<n>` among the last runs, and `best-<score>` when it
  /// may be the best and beats the best kept so far.
  void save(std::string bytes, uint64_t score, bool mayBeBest);
  /// Waits until every queued replay is written (tests, shutdown).
  void flush();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Job {
    std::string bytes;
    uint64_t score;
    bool mayBeBest;
  };
  void work();
  void write(const Job& job);
  bool writeAtomic(const std::filesystem::path& path, const std::string& bytes);
  void keepBest(const Job& job);
  void prune();

  std::filesystem::path dir_;
  std::function<void(const std::string&)> warn_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  bool busy_ = false, stop_ = false;
  unsigned saved_ = 0;  ///< worker only
  std::thread worker_;
};

}  // namespace korv
