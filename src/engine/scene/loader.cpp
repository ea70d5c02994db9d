// Background file loading with game-thread progress reports.
#include "engine/scene/loader.h"

#include <algorithm>

namespace korv {

// Passes the loader to be used for every batch this object starts; a missing loader makes each
// file report as failed.
Loader::Loader(LoadFn audioLoader) : loadAudio_(std::move(audioLoader)) {}

Loader::~Loader() {
  // Workers capture this, so they are joined before the object goes away.
  join();
}

void Loader::join() {
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

void Loader::audio(const std::string& key, const std::string& path) {
  files_.push_back({key, path});
}

void Loader::start() {
  join();
  next_ = 0;
  reported_ = 0;
  failed_.clear();
  // Value-initialised, so every slot starts at 0, which is kPending.
  state_ = std::make_unique<std::atomic<uint8_t>[]>(files_.size());
  running_ = true;
  if (files_.empty()) return;
  // One thread per core, at least one, at most four and never more than there are files. With 8
  // cores and 3 files this gives 3 threads; a hardware_concurrency() of 0 still gives 1.
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                            std::min<size_t>(4, files_.size()));
  // A worker stores a file's result last; poll reads only files whose result is stored.
  for (size_t t = 0; t < threads; ++t) {
    // Each worker reads its own copy of the list, so poll() and reset() can clear files_ on the
    // game thread.
    workers_.emplace_back([this, files = files_] {
      // fetch_add gives each index to exactly one worker.
      for (size_t i; (i = next_.fetch_add(1)) < files.size();) {
        bool ok = loadAudio_ && loadAudio_(files[i].key, files[i].path);
        state_[i].store(ok ? kLoaded : kFailed, std::memory_order_release);
      }
    });
  }
}

bool Loader::poll() {
  if (!running_) return false;
  const size_t n = files_.size();
  auto ready = [this](size_t i) { return state_[i].load(std::memory_order_acquire) != kPending; };
  size_t done = reported_;
  if (lockstep_) {  // exactly one more file each poll, however far the workers have got
    if (done < n) {
      while (!ready(done)) std::this_thread::yield();
      ++done;
    }
  } else {
    while (done < n && ready(done)) ++done;
  }
  // Reports stay in queue order. If file 2 finishes before file 1, nothing is reported until file
  // 1 is done.
  while (reported_ < done) {
    if (state_[reported_].load(std::memory_order_acquire) == kFailed)
      failed_.push_back(files_[reported_].key);
    ++reported_;
    progressSignal.emit(static_cast<float>(reported_) / n);
  }
  if (done < n) return true;
  join();
  // Clearing files_ afterwards makes progress() return 1 again.
  running_ = false;
  files_.clear();
  completeSignal.emit();
  return false;
}

float Loader::progress() const {
  return files_.empty() ? 1.0f : static_cast<float>(reported_) / files_.size();
}

std::vector<std::string> Loader::failed() const {
  return failed_;
}

void Loader::reset() {
  join();
  files_.clear();
  running_ = false;
  reported_ = 0;
  progressSignal.clear();
  completeSignal.clear();
}

}  // namespace korv
