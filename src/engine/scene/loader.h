// Loader: a scene's queue of files to load before its create(). Files load on worker threads
// (one per core, up to four), each taking the next file in the queue; progress and completion
// are reported in queue order on the game thread by poll(). A file that fails is skipped (and
// reported), the rest still load.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/signal.h"

namespace korv {

class Loader {
 public:
  /// Loads one file (key, path) into its cache; runs on the worker thread; false = failed.
  using LoadFn = std::function<bool(const std::string& key, const std::string& path)>;

  explicit Loader(LoadFn audioLoader);
  ~Loader();

  void audio(const std::string& key, const std::string& path);
  size_t queued() const { return files_.size(); }
  /// Lockstep mode (headless runs): each poll waits for the next file and reports exactly
  /// that one, so loading takes one frame per file whatever the machine's speed.
  void setLockstep(bool on) { lockstep_ = on; }
  /// Starts loading what was queued; complete at once when nothing was.
  void start();
  /// On the game thread: fires progress and, once, complete. True while still loading.
  bool poll();
  bool isLoading() const { return running_; }
  float progress() const;
  /// Keys that failed to load in the last batch, among the files reported so far.
  std::vector<std::string> failed() const;
  void reset();

  Signal<float> progressSignal;  ///< fraction 0..1, after each file
  Signal<> completeSignal;

 private:
  struct File {
    std::string key, path;
  };
  enum : uint8_t { kPending, kLoaded, kFailed };
  void join();

  LoadFn loadAudio_;
  std::vector<File> files_;
  std::vector<std::thread> workers_;
  std::atomic<size_t> next_{0};                    // the next file a worker takes
  std::unique_ptr<std::atomic<uint8_t>[]> state_;  // per file: pending, loaded or failed
  size_t reported_ = 0;
  bool running_ = false;
  bool lockstep_ = false;
  std::vector<std::string> failed_;
};

}  // namespace korv
