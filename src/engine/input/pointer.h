// The mouse pointer in view pixels: position, held buttons and the pointerdown / pointermove /
// pointerup / pointerupoutside listeners. Hit testing of display objects happens elsewhere.
#pragma once
#include <string>

#include "engine/core/math.h"
#include "engine/core/signal.h"
#include "engine/display/pointer_event.h"

namespace korv {

class Pointer {
 public:
  /// Position, held buttons and this frame's edges, for saving and restoring (replays).
  struct State {
    Vec2 pos;
    unsigned buttons = 0;
    bool justDown = false, justUp = false;
  };
  State saveState() const { return {pos_, buttons_, justDown_, justUp_}; }
  void restoreState(const State& s) {
    pos_ = s.pos, buttons_ = s.buttons, justDown_ = s.justDown, justUp_ = s.justUp;
  }

  using Listener = Signal<const PointerEvent&>::Fn;

  /// Listener lists by event; pointerupoutside is a release outside the view after a press
  /// inside it (the pointer is captured while a button is held), instead of pointerup.
  Signal<const PointerEvent&> pointerdown, pointermove, pointerup, pointerupoutside;

  float x() const { return pos_.x; }  ///< view pixels
  float y() const { return pos_.y; }  ///< view pixels
  Vec2 position() const { return pos_; }
  /// Any button held.
  bool isDown() const { return buttons_ != 0; }
  bool isButtonDown(int button) const {
    return button >= 0 && button < 32 && (buttons_ >> button) & 1;
  }
  /// A button went down / up during this frame (cleared by endFrame).
  bool justDown() const { return justDown_; }
  bool justUp() const { return justUp_; }

  /// The signal of an event name ("pointerdown", ...), or nullptr for an unknown name.
  Signal<const PointerEvent&>* signal(const std::string& event);
  /// Connects to an event by name; returns the id for off(), or 0 for an unknown name.
  uint64_t on(const std::string& event, Listener fn);
  void off(const std::string& event, uint64_t id);

  /// The view's size in pixels; releases outside 0..w x 0..h count as outside. While it is
  /// unset (0), no release counts as outside.
  void setViewSize(float w, float h) {
    viewW_ = w;
    viewH_ = h;
  }

  void move(const PointerEvent& e);
  void down(const PointerEvent& e);
  void up(const PointerEvent& e, bool outside = false);
  /// The window lost focus: a held pointer is released outside.
  void cancel();
  void endFrame() { justDown_ = justUp_ = false; }

 private:
  bool inside(float px, float py) const;

  Vec2 pos_;
  unsigned buttons_ = 0;
  bool justDown_ = false, justUp_ = false;
  float viewW_ = 0, viewH_ = 0;
};

}  // namespace korv
