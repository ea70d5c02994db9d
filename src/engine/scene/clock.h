// Clock: a scene's own time and its one-shot delayed calls. Scene time only moves in
// update(), so timers stand still while the scene is paused or not updating.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

namespace korv {

/// Identifies a delayed call; 0 is never a valid handle.
using TimerHandle = uint64_t;

class Clock {
 public:
  /// Advances scene time (unless paused) and fires the calls that fell due, earliest first
  /// (same due time: in the order they were made). Calls made during this update wait for
  /// the next one even when already due.
  void update(double deltaMs);
  /// Scene time in ms.
  double now() const { return nowMs_; }

  /// Calls `fn` once, `ms` of scene time from now (negative counts as 0).
  TimerHandle delayedCall(double ms, std::function<void()> fn);
  /// Cancels a call; unknown or already fired handles are ignored.
  void remove(TimerHandle handle);
  /// Cancels every pending call.
  void clear();
  size_t pendingCount() const { return timers_.size(); }

  void setPaused(bool paused) { paused_ = paused; }
  bool paused() const { return paused_; }

 private:
  using Key = std::pair<double, TimerHandle>;  // due time, then creation order
  std::map<Key, std::function<void()>> timers_;
  std::unordered_map<TimerHandle, double> dueById_;
  double nowMs_ = 0;
  TimerHandle nextId_ = 1;
  bool paused_ = false;
};

}  // namespace korv
