// Scene clock: pending calls kept sorted by (due time, id).
#include "engine/scene/clock.h"

#include <algorithm>

namespace korv {

TimerHandle Clock::delayedCall(double ms, std::function<void()> fn) {
  TimerHandle id = nextId_++;
  double due = nowMs_ + std::max(0.0, ms);
  timers_.emplace(Key{due, id}, std::move(fn));
  dueById_.emplace(id, due);
  return id;
}

void Clock::remove(TimerHandle handle) {
  auto it = dueById_.find(handle);
  if (it == dueById_.end()) return;
  timers_.erase(Key{it->second, handle});
  dueById_.erase(it);
}

void Clock::clear() {
  timers_.clear();
  dueById_.clear();
}

void Clock::update(double deltaMs) {
  if (paused_) return;
  nowMs_ += deltaMs;
  const TimerHandle firstNew = nextId_;
  // Re-find the earliest eligible call each time: callbacks may add or remove others.
  for (;;) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const auto& t) { return t.first.second < firstNew; });
    if (it == timers_.end() || it->first.first > nowMs_) return;
    auto fn = std::move(it->second);
    dueById_.erase(it->first.second);
    timers_.erase(it);
    if (fn) fn();
  }
}

}  // namespace korv
