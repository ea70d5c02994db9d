// GameObject basics: transform, depth, pointer hit areas and listeners.
#include "engine/display/game_object.h"

#include "engine/display/container.h"
#include "engine/display/pointer_event.h"

namespace korv {

GameObject::~GameObject() = default;

GameObject& GameObject::setDepth(float d) {
  depth_ = d;
  // Only the holding list's order goes stale, and sorted() re-sorts it lazily. An object held by
  // no list just stores the depth.
  if (parent_) parent_->markUnsorted();
  else if (displayList_) displayList_->markUnsorted();
  return *this;
}

Affine GameObject::localTransform() const {
  // Zero rotation skips the trigonometry.
  if (rotation == 0) return {scaleX, 0, 0, scaleY, x, y};
  float s = std::sin(rotation), c = std::cos(rotation);
  return {c * scaleX, s * scaleX, -s * scaleY, c * scaleY, x, y};
}

void GameObject::setInteractive(float hx, float hy, float hw, float hh, bool hand) {
  interactive_ = true;
  handCursor_ = hand;
  hitX_ = hx, hitY_ = hy, hitW_ = hw, hitH_ = hh;
}

bool GameObject::hitTestLocal(Vec2 p) const {
  // The rectangle is half-open, so its left and top edges hit and its right and bottom edges do
  // not; a zero width or height never hits.
  return p.x >= hitX_ && p.y >= hitY_ && p.x < hitX_ + hitW_ && p.y < hitY_ + hitH_;
}

void GameObject::on(const std::string& event, std::function<void(const PointerEvent&)> fn) {
  listeners_.emplace_back(event, std::move(fn));
}

void GameObject::emit(const std::string& event, const PointerEvent& e) {
  // Copy: a listener may add listeners or destroy the object.
  auto listeners = listeners_;
  for (auto& [name, fn] : listeners)
    if (name == event) fn(e);
}

void GameObject::destroy() {
  // Nothing is freed here; the holding list's next sweep frees the object after its free hook
  // runs. Clearing interactive_ stops pointer hits until then.
  active = false;
  interactive_ = false;
  if (parent_) parent_->markDirty();
  else if (displayList_) displayList_->markDirty();
}

}  // namespace korv
