// Tween timelines are computed from the total elapsed time, so a long frame lands on the
// same value as many short ones.
#include "engine/scene/tween.h"

#include <cmath>

#include "engine/display/game_object.h"

namespace korv {

// t is expected in 0..1. At t = 0.5, CubicEaseIn gives 0.125 and CubicEaseOut gives 0.875; Linear
// returns t unchanged.
double applyEase(Ease ease, double t) {
  switch (ease) {
    case Ease::CubicEaseIn:
      return t * t * t;
    case Ease::CubicEaseOut: {
      double u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::Linear:
      break;
  }
  return t;
}

void Tween::start() {
  // The from values are read when the delay ends, not when the tween was made, so earlier tweens
  // on the same object are taken into account.
  started_ = true;
  if (!target_) return;
  for (auto& p : props_) {
    switch (p.field) {
      case Field::X:
        p.from = target_->x;
        break;
      case Field::Y:
        p.from = target_->y;
        break;
      case Field::Alpha:
        p.from = target_->alpha;
        break;
      case Field::Scale:
        // Only scaleX is read, while apply() writes both axes.
        p.from = target_->scaleX;
        break;
      // A counter keeps the from value that addCounter gave it.
      case Field::Counter:
        break;
    }
  }
}

void Tween::apply(double eased) {
  for (const auto& p : props_) {
    // An eased value of 0 gives from and 1 gives to. The counter callback gets the double, not the
    // float.
    double v = p.from + (p.to - p.from) * eased;
    float f = static_cast<float>(v);
    switch (p.field) {
      case Field::X:
        target_->x = f;
        break;
      case Field::Y:
        target_->y = f;
        break;
      case Field::Alpha:
        target_->alpha = f;
        break;
      case Field::Scale:
        target_->scaleX = target_->scaleY = f;
        break;
      case Field::Counter:
        if (onUpdate_) onUpdate_(v);
        break;
    }
  }
}

bool Tween::advance(double deltaMs) {
  // The tween is dropped without calling onComplete.
  if (target_ && !target_->active) {
    dead_ = true;  // the object went away: drop the tween silently
    return false;
  }
  elapsedMs_ += deltaMs;
  if (!started_) {
    if (elapsedMs_ < delayMs_) return false;
    start();
  }
  double t = elapsedMs_ - delayMs_;
  // A yoyo tween ends back at its from values.
  double endValue = yoyo_ ? 0 : 1;
  if (durationMs_ <= 0) {
    apply(endValue);
    // A zero duration jumps straight to the end. With repeat -1 it is never reported complete and
    // keeps applying the end value each frame.
    return repeat_ >= 0;
  }
  double cycle = durationMs_ * (yoyo_ ? 2 : 1);
  // A yoyo cycle is there and back. With duration 100, yoyo and repeat 1, the cycle is 200 and the
  // tween completes once t reaches 400.
  if (repeat_ >= 0 && t >= cycle * (repeat_ + 1)) {
    apply(endValue);
    return true;
  }
  double within = std::fmod(t, cycle);
  // Without yoyo, within is always below durationMs_. With yoyo and duration 100, t = 250 gives
  // 0.5 going out and t = 350 gives 0.5 coming back.
  double progress =
      within < durationMs_ ? within / durationMs_ : 1 - (within - durationMs_) / durationMs_;
  apply(applyEase(ease_, progress));
  return false;
}

Tween& TweenManager::queue(std::unique_ptr<Tween> tween) {
  // The id is set at once, so find(), stop() and isActive() work before the tween's first update.
  tween->id_ = nextId_++;
  pending_.push_back(std::move(tween));
  return *pending_.back();
}

Tween& TweenManager::add(TweenConfig config) {
  auto tw = std::make_unique<Tween>();
  tw->target_ = config.target;
  using F = Tween::Field;
  if (config.x) tw->props_.push_back({F::X, *config.x});
  if (config.y) tw->props_.push_back({F::Y, *config.y});
  if (config.alpha) tw->props_.push_back({F::Alpha, *config.alpha});
  if (config.scale) tw->props_.push_back({F::Scale, *config.scale});
  // Without a target there is nothing to write to.
  if (!tw->target_) tw->props_.clear();
  tw->durationMs_ = config.durationMs;
  tw->delayMs_ = config.delayMs;
  tw->ease_ = config.ease;
  tw->yoyo_ = config.yoyo;
  // A value of -1 (repeat forever) is kept; anything below it becomes 0, one play.
  tw->repeat_ = config.repeat < -1 ? 0 : config.repeat;
  tw->onComplete_ = std::move(config.onComplete);
  return queue(std::move(tw));
}

Tween& TweenManager::addCounter(double from, double to, double durationMs, Ease ease,
                                std::function<void(double)> onUpdate,
                                std::function<void()> onComplete) {
  auto tw = std::make_unique<Tween>();
  // The Counter field ignores any target; from is set here, since start() does not read one.
  tw->props_.push_back({Tween::Field::Counter, to, from});
  tw->durationMs_ = durationMs;
  tw->ease_ = ease;
  tw->onUpdate_ = std::move(onUpdate);
  tw->onComplete_ = std::move(onComplete);
  return queue(std::move(tw));
}

void TweenManager::killTweensOf(const GameObject* target) {
  // Counters have no target, so a null argument would otherwise match every counter.
  if (!target) return;
  for (auto& tw : tweens_)
    if (tw->target_ == target) tw->dead_ = true;
  for (auto& tw : pending_)
    if (tw->target_ == target) tw->dead_ = true;
}

void TweenManager::killAll() {
  // Only flags are set; the entries are erased at the next update.
  for (auto& tw : tweens_) tw->dead_ = true;
  for (auto& tw : pending_) tw->dead_ = true;
}

Tween* TweenManager::find(TweenId id) const {
  for (const auto* list : {&tweens_, &pending_})
    for (const auto& tw : *list)
      if (tw->id_ == id) return tw.get();
  return nullptr;
}

void TweenManager::stop(TweenId id) {
  if (Tween* tw = find(id)) tw->dead_ = true;
}

bool TweenManager::isActive(TweenId id) const {
  const Tween* tw = find(id);
  return tw && !tw->dead_;
}

void TweenManager::update(double deltaMs) {
  if (updating_) return;  // a callback calling update again would re-enter the walk
  // Tweens queued since the last update join here and advance in this same update.
  for (auto& tw : pending_) tweens_.push_back(std::move(tw));
  pending_.clear();
  updating_ = true;
  // New tweens go to pending_, so this walk sees a fixed list; indices stay valid.
  for (size_t i = 0, n = tweens_.size(); i < n; ++i) {
    Tween& tw = *tweens_[i];
    if (tw.dead_ || !tw.advance(deltaMs)) continue;
    // Marked dead before the callback, so isActive(id) is already false inside onComplete.
    tw.dead_ = true;
    if (tw.onComplete_) tw.onComplete_();
  }
  updating_ = false;
  // Erases after the walk, so tweens killed by a callback during the walk are removed too.
  std::erase_if(tweens_, [](const auto& tw) { return tw->dead_; });
}

size_t TweenManager::activeCount() const {
  size_t n = 0;
  // Counts pending tweens and those still waiting out their delay.
  for (const auto& tw : tweens_) n += !tw->dead_;
  for (const auto& tw : pending_) n += !tw->dead_;
  return n;
}

}  // namespace korv
