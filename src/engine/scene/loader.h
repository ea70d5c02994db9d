// Loader: a scene's queue of files to load before its create(). Files load one after another
// on a worker thread; progress and completion are reported on the game thread by poll().
// A file that fails is skipped (and reported), the rest still load.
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
  LoadFn loadAudio_;
  std::vector<File> files_;
  std::thread worker_;
  std::atomic<size_t> done_{0};
  size_t reported_ = 0;
  bool running_ = false;
  bool lockstep_ = false;
  std::vector<uint8_t> loaded_;  // per file, written by the worker before it counts it done
  std::vector<std::string> failed_;
};

}  // namespace korv
