// TweenManager: a scene's property tweens (x, y, alpha, scale of game objects) and plain
// numeric counters, with easing, delay, yoyo, repeat and completion callbacks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korv {

class GameObject;

enum class Ease { Linear, CubicEaseIn, CubicEaseOut };

/// Eased progress for t in [0, 1]: Linear t, CubicEaseIn t^3, CubicEaseOut 1-(1-t)^3.
double applyEase(Ease ease, double t);

struct TweenConfig {
  /// Object to tween; not owned. Tweens of an object whose `active` is false are dropped.
  GameObject* target = nullptr;
  /// End values; the start values are read when the tween starts (after the delay).
  std::optional<float> x = {}, y = {}, alpha = {};
  std::optional<float> scale = {};  ///< sets scaleX and scaleY; starts from scaleX
  double durationMs = 0;
  Ease ease = Ease::Linear;
  bool yoyo = false;  ///< each cycle plays back to the start value
  int repeat = 0;     ///< extra cycles; -1 = forever
  double delayMs = 0;
  std::function<void()> onComplete = {};  ///< after the final value is set; never for repeat -1
};

/// Identifies a tween for as long as the manager lives; 0 is never used.
using TweenId = uint64_t;

class Tween {
 public:
  TweenId id() const { return id_; }
  /// Stops the tween where it is, without calling onComplete.
  void stop() { dead_ = true; }
  bool isActive() const { return !dead_; }
  GameObject* target() const { return target_; }

 private:
  friend class TweenManager;
  enum class Field { X, Y, Alpha, Scale, Counter };
  struct Prop {
    Field field;
    double to = 0, from = 0;
  };

  /// Advances by delta; returns true when the tween finished this update.
  bool advance(double deltaMs);
  void start();
  /// Sets every property at `eased` (0 = start value, 1 = end value).
  void apply(double eased);

  TweenId id_ = 0;
  GameObject* target_ = nullptr;
  std::vector<Prop> props_;
  std::function<void(double)> onUpdate_;
  std::function<void()> onComplete_;
  double durationMs_ = 0, delayMs_ = 0, elapsedMs_ = 0;
  Ease ease_ = Ease::Linear;
  bool yoyo_ = false;
  int repeat_ = 0;
  bool started_ = false, dead_ = false;
};

class TweenManager {
 public:
  /// Adds a tween; it starts counting at the next update. The reference stays valid until
  /// the end of the update in which the tween completes or after which it was killed; keep
  /// its id() to stop it later.
  Tween& add(TweenConfig config);
  /// Tweens a plain number from `from` to `to`; `onUpdate` gets every new value.
  Tween& addCounter(double from, double to, double durationMs, Ease ease,
                    std::function<void(double)> onUpdate, std::function<void()> onComplete = {});

  /// Stops every tween of the object, without completion callbacks. Call it before an object
  /// is freed; safe inside callbacks.
  void killTweensOf(const GameObject* target);
  void killAll();
  /// Stops one tween by id; finished or unknown ids are ignored.
  void stop(TweenId id);
  bool isActive(TweenId id) const;

  void update(double deltaMs);
  /// Tweens running or waiting to start (killed or finished ones not counted).
  size_t activeCount() const;

 private:
  Tween& queue(std::unique_ptr<Tween> tween);
  Tween* find(TweenId id) const;

  std::vector<std::unique_ptr<Tween>> tweens_;
  std::vector<std::unique_ptr<Tween>> pending_;
  TweenId nextId_ = 1;
  bool updating_ = false;
};

}  // namespace korv
