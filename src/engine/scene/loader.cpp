// Background file loading with game-thread progress reports.
#include "engine/scene/loader.h"

#include <algorithm>

namespace korv {

Loader::Loader(LoadFn audioLoader) : loadAudio_(std::move(audioLoader)) {}

Loader::~Loader() {
  if (worker_.joinable()) worker_.join();
}

void Loader::audio(const std::string& key, const std::string& path) {
  files_.push_back({key, path});
}

void Loader::start() {
  if (worker_.joinable()) worker_.join();
  done_ = 0;
  reported_ = 0;
  failed_.clear();
  running_ = true;
  if (files_.empty()) return;
  worker_ = std::thread([this, files = files_] {
    for (const File& f : files) {
      bool ok = loadAudio_ && loadAudio_(f.key, f.path);
      if (!ok) {
        std::lock_guard lock(mutex_);
        failed_.push_back(f.key);
      }
      done_.fetch_add(1);
    }
  });
}

bool Loader::poll() {
  if (!running_) return false;
  if (lockstep_)
    while (done_.load() < std::min(reported_ + 1, files_.size())) std::this_thread::yield();
  size_t done = done_.load();
  while (reported_ < done) {
    ++reported_;
    progressSignal.emit(static_cast<float>(reported_) / files_.size());
  }
  if (done < files_.size()) return true;
  if (worker_.joinable()) worker_.join();
  running_ = false;
  files_.clear();
  completeSignal.emit();
  return false;
}

float Loader::progress() const {
  return files_.empty() ? 1.0f : static_cast<float>(reported_) / files_.size();
}

std::vector<std::string> Loader::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void Loader::reset() {
  if (worker_.joinable()) worker_.join();
  files_.clear();
  running_ = false;
  done_ = 0;
  reported_ = 0;
  progressSignal.clear();
  completeSignal.clear();
}

}  // namespace korv
