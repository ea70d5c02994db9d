// Keyboard state by DOM key code: held keys, "just down" edges of the current frame and keydown
// listeners. Fed by InputSystem after the global key hooks had their say.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/input_event.h"

namespace korv {

/// One physical key. Handles from Keyboard::addKey stay valid for the keyboard's lifetime.
class Key {
 public:
  explicit Key(std::string code) : code_(std::move(code)) {}
  const std::string& code() const { return code_; }
  bool isDown() const { return down_; }
  /// True in the frame in which the key went down (even if it is already up again), for the
  /// first call only, so one press acts once. A press that nothing reads is gone when the
  /// frame ends (Keyboard::endFrame). OS auto-repeat is not a new press.
  bool justDown() {
    bool j = justDown_;
    justDown_ = false;
    return j;
  }
  /// Same edge for the release.
  bool justUp() {
    bool j = justUp_;
    justUp_ = false;
    return j;
  }

 private:
  friend class Keyboard;
  std::string code_;
  bool down_ = false;
  bool justDown_ = false;
  bool justUp_ = false;
};

/// A key's state and latches, for saving and restoring the keyboard (replays).
struct KeyState {
  std::string code;
  bool down = false, justDown = false, justUp = false;
};

class Keyboard {
 public:
  using KeyListener = Signal<const KeyEventInfo&>::Fn;

  /// Every key-down the keyboard sees, auto-repeats included (check `repeat`), and every key-up.
  /// Public so a scene can hold its connections in a Connections and drop them on shutdown.
  Signal<const KeyEventInfo&> keydown, keyup;

  /// The key for a code ("KeyW", "Space", ...); the same object for the same code.
  Key& addKey(const std::string& code);
  bool isDown(const std::string& code) const;
  /// Any key held.
  bool anyDown() const;
  /// See Key::justDown(); consumes the latch of that code's key.
  bool justDown(const std::string& code) { return addKey(code).justDown(); }

  uint64_t onKeyDown(KeyListener fn) { return keydown.connect(std::move(fn)); }
  uint64_t onKeyUp(KeyListener fn) { return keyup.connect(std::move(fn)); }

  /// Every key up, every latch cleared (focus lost).
  void resetAll();
  /// Ends the frame: presses and releases not read in it are forgotten; held keys stay held.
  void endFrame();

  /// Keys that are held or have an unread latch, sorted by code.
  std::vector<KeyState> saveState() const;
  /// Every key up and unlatched, then the given states.
  void restoreState(const std::vector<KeyState>& keys);

  /// Applies a Down or Up event and fires the listeners; Text is ignored.
  void handle(const KeyEventInfo& e);

 private:
  std::unordered_map<std::string, std::unique_ptr<Key>> keys_;
};

}  // namespace korv
