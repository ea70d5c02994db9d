// Gamepads in the standard layout (buttons 0 A .. 16 guide, LT/RT analog 0..1; axes 0..3 the
// two sticks, -1..1, y down) and the manager that puts connected pads into slots 1 to 4.
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/signal.h"
#include "engine/input/input_event.h"

namespace korv {

struct GamepadButton {
  bool pressed = false;
  float value = 0;  ///< 0..1; analog for the triggers, 0 or 1 for the others
};

class Gamepad {
 public:
  /// An analog button (trigger) counts as pressed above this value.
  static constexpr float kPressThreshold = 0.12f;
  /// Caps on indices from a raw (non-standard) device, so a bad event cannot grow a pad unbounded.
  static constexpr int kMaxButtons = 64, kMaxAxes = 16;

  int index = 0;        ///< slot 0..3 (pad 1 is index 0)
  std::string id;       ///< the pad's name
  int instanceId = -1;  ///< platform id of the connection
  bool connected = false;
  bool standard = true;                ///< buttons and axes follow the standard layout
  std::vector<GamepadButton> buttons;  ///< at least 17 while connected
  std::vector<float> axes;             ///< as many as the pad reports (4 for a dual-stick pad)

  float axis(int i) const { return i >= 0 && i < int(axes.size()) ? axes[i] : 0.f; }
  bool isPressed(int b) const { return b >= 0 && b < int(buttons.size()) && buttons[b].pressed; }
  float value(int b) const { return b >= 0 && b < int(buttons.size()) ? buttons[b].value : 0.f; }

  Vec2 leftStick() const { return {axis(PadAxes::LeftX), axis(PadAxes::LeftY)}; }
  Vec2 rightStick() const { return {axis(PadAxes::RightX), axis(PadAxes::RightY)}; }
  bool up() const { return isPressed(PadButtons::DpadUp); }
  bool down() const { return isPressed(PadButtons::DpadDown); }
  bool left() const { return isPressed(PadButtons::DpadLeft); }
  bool right() const { return isPressed(PadButtons::DpadRight); }
  bool A() const { return isPressed(PadButtons::A); }
  bool B() const { return isPressed(PadButtons::B); }
  bool X() const { return isPressed(PadButtons::X); }
  bool Y() const { return isPressed(PadButtons::Y); }
  bool L1() const { return isPressed(PadButtons::LB); }
  bool R1() const { return isPressed(PadButtons::RB); }
  float L2() const { return value(PadButtons::LT); }  ///< 0..1
  float R2() const { return value(PadButtons::RT); }  ///< 0..1
};

/// One rumble asked of a pad: motor strengths 0..1 and how long, ms.
struct RumbleRequest {
  int pad = 0;  ///< slot index
  float low = 0, high = 0;
  int ms = 0;
  bool delivered = false;  ///< the device took it
};

class GamepadManager {
 public:
  /// Requests kept for inspection, newest last.
  static constexpr size_t kRumbleLog = 32;
  static constexpr int kSlots = 4;
  using ButtonListener = Signal<Gamepad&, int, float>::Fn;
  using PadListener = Signal<Gamepad&>::Fn;

  /// A button went from released to pressed (`down`) or back (`up`): (pad, button, value).
  Signal<Gamepad&, int, float> down, up;
  /// A pad took a slot / left it (the pad passed in already reads disconnected).
  Signal<Gamepad&> connected, disconnected;

  /// Number of connected pads (at most 4).
  int total() const;
  /// Pad n = 1..4, or nullptr when that slot holds no connected pad.
  Gamepad* pad(int n) { return getPad(n - 1); }
  /// Pad in slot index 0..3, or nullptr.
  Gamepad* getPad(int index);
  /// Connected pads in slot order.
  std::vector<Gamepad*> getAll();
  /// Pads are kept up to date by events, so there is nothing to poll; kept so callers can ask.
  void refreshPads() {}

  uint64_t onDown(ButtonListener fn) { return down.connect(std::move(fn)); }
  uint64_t onUp(ButtonListener fn) { return up.connect(std::move(fn)); }
  uint64_t onConnected(PadListener fn) { return connected.connect(std::move(fn)); }
  uint64_t onDisconnected(PadListener fn) { return disconnected.connect(std::move(fn)); }

  /// Every slot as it stands, connected or not (replays save and restore them whole).
  const std::array<Gamepad, kSlots>& slots() const { return slots_; }
  void restoreSlots(const std::array<Gamepad, kSlots>& slots) { slots_ = slots; }

  /// Applies a Pad* event; other events are ignored. Events of unknown pads are dropped.
  void handle(const InputEvent& e);
  /// The first connected pad (the one a single player plays with) left since the last
  /// clearEdges().
  bool firstPadLost() const { return firstPadLost_; }
  void clearEdges() { firstPadLost_ = false; }

  /// Sends a rumble to the device behind a pad (the platform's); set by the game's owner.
  std::function<bool(int instanceId, float low, float high, int ms)> rumbleSender;
  /// Rumbles a connected pad; the request is logged whether or not the device can.
  bool rumble(const Gamepad& pad, float low, float high, int ms);
  const std::deque<RumbleRequest>& rumbleRequests() const { return rumbleLog_; }
  /// Every request so far, including those the log no longer holds.
  uint64_t rumbleCount() const { return rumbleCount_; }

 private:
  Gamepad* byInstance(int instanceId);

  // Slot objects never move, so a Gamepad* stays valid; a disconnected pad reads as idle.
  std::array<Gamepad, kSlots> slots_;
  bool firstPadLost_ = false;
  std::deque<RumbleRequest> rumbleLog_;
  uint64_t rumbleCount_ = 0;
};

}  // namespace korv
