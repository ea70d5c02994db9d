// The input system: one keyboard, one pointer and the gamepads, fed plain InputEvents on the game
// thread. Global key hooks see every key and text event first and may consume it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/gamepad.h"
#include "engine/input/input_event.h"
#include "engine/input/keyboard.h"
#include "engine/input/pointer.h"

namespace korv {

/// Sees key downs (repeats included), key ups and typed text before the keyboard and the scenes.
/// Return true to consume the event: nothing after it sees it.
using KeyHook = std::function<bool(const KeyEventInfo&)>;

class InputSystem {
 public:
  Keyboard keyboard;
  Pointer pointer;
  GamepadManager gamepads;

  /// Hooks run in the order they were added; the first that consumes stops the chain.
  /// Returns an id for removeKeyHook.
  int addKeyHook(KeyHook hook);
  void removeKeyHook(int id);

  /// Typed text that no hook consumed.
  Signal<const KeyEventInfo&> text;

  /// Runs the hooks, updates the state and fires the listeners, synchronously.
  void handle(const InputEvent& e);
  /// Clears this frame's edges (key and pointer justDown/justUp, focus and pad losses). Call
  /// once per frame after update.
  void endFrame() {
    keyboard.endFrame();
    pointer.endFrame();
    gamepads.clearEdges();
    focusLost_ = false;
  }
  /// The window lost focus since the last endFrame().
  bool focusLost() const { return focusLost_; }
  /// View size in pixels, for pointerupoutside.
  void setViewSize(float w, float h) { pointer.setViewSize(w, h); }

 private:
  struct Hook {
    int id;
    std::shared_ptr<KeyHook> fn;
  };
  std::vector<Hook> keyHooks_;
  bool focusLost_ = false;
  int lastHookId_ = 0;
};

}  // namespace korv
