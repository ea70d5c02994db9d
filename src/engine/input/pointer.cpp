// Pointer state and listeners.
#include "engine/input/pointer.h"

namespace korv {

Signal<const PointerEvent&>* Pointer::signal(const std::string& event) {
  if (event == "pointerdown") return &pointerdown;
  if (event == "pointermove") return &pointermove;
  if (event == "pointerup") return &pointerup;
  if (event == "pointerupoutside") return &pointerupoutside;
  return nullptr;
}

uint64_t Pointer::on(const std::string& event, Listener fn) {
  auto* s = signal(event);
  // An unknown name connects nothing and returns 0.
  return s ? s->connect(std::move(fn)) : 0;
}

void Pointer::off(const std::string& event, uint64_t id) {
  if (auto* s = signal(event)) s->disconnect(id);
}

bool Pointer::inside(float px, float py) const {
  // While the view size is unset, every point counts as inside.
  if (viewW_ <= 0 || viewH_ <= 0) return true;
  // The bounds are half-open: x equal to viewW_ is outside.
  return px >= 0 && py >= 0 && px < viewW_ && py < viewH_;
}

void Pointer::move(const PointerEvent& e) {
  pos_ = {e.x, e.y};
  pointermove.emit(e);
}

void Pointer::down(const PointerEvent& e) {
  pos_ = {e.x, e.y};
  // Only buttons 0..31 fit the mask; others still set justDown_ and emit.
  if (e.button >= 0 && e.button < 32) buttons_ |= 1u << e.button;
  justDown_ = true;
  pointerdown.emit(e);
}

void Pointer::up(const PointerEvent& e, bool outside) {
  pos_ = {e.x, e.y};
  // Releasing a button that was not held still sets justUp_ and emits.
  const bool wasHeld = e.button >= 0 && e.button < 32 && (buttons_ >> e.button) & 1;
  if (wasHeld) buttons_ &= ~(1u << e.button);
  justUp_ = true;
  // A release outside the view only reaches us while the pointer is captured by a press.
  if (outside || !inside(e.x, e.y))
    pointerupoutside.emit(e);
  else
    pointerup.emit(e);
}

void Pointer::cancel() {
  // Each held button gets its own pointerupoutside at the last position, lowest first: a mask of
  // 0b101 emits for button 0, then 2. The loop stops once the mask is empty.
  for (int b = 0; b < 32 && buttons_ != 0; ++b) {
    if ((buttons_ >> b) & 1) {
      buttons_ &= ~(1u << b);
      justUp_ = true;
      pointerupoutside.emit(PointerEvent{pos_.x, pos_.y, b});
    }
  }
}

}  // namespace korv
