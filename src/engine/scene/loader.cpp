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
  loaded_.assign(files_.size(), 0);
  running_ = true;
  if (files_.empty()) return;
  // The worker writes a file's result before counting it done; poll reads only counted ones.
  worker_ = std::thread([this, files = files_] {
    for (size_t i = 0; i < files.size(); ++i) {
      loaded_[i] = loadAudio_ && loadAudio_(files[i].key, files[i].path);
      done_.fetch_add(1);
    }
  });
}

bool Loader::poll() {
  if (!running_) return false;
  size_t done = done_.load();
  if (lockstep_) {  // exactly one more file each poll, however far the worker has got
    size_t next = std::min(reported_ + 1, files_.size());
    while (done < next) {
      std::this_thread::yield();
      done = done_.load();
    }
    done = next;
  }
  while (reported_ < done) {
    if (!loaded_[reported_]) failed_.push_back(files_[reported_].key);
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
