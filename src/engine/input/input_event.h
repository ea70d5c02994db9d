// Plain input events, free of any platform type: the platform layer (sdl_input.cpp) builds them,
// tests build them by hand, and InputSystem::handle() feeds them to the keyboard, pointer and pads.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "engine/display/pointer_event.h"

namespace korv {

/// A key press, key release or piece of typed text, as the global key hooks and the keyboard
/// listeners see it.
struct KeyEventInfo {
  enum class Kind : uint8_t { Down, Up, Text };
  Kind kind = Kind::Down;
  /// Physical key, layout independent, DOM `code` names: "KeyW", "Digit1", "ArrowUp", "Space",
  /// "ShiftLeft", "Backquote", "Numpad0", ... Empty for Text and for keys with no name.
  std::string code;
  /// What the key means, DOM `key` style: the character for printable keys ("w", "W", "`", " ")
  /// or a key name ("Enter", "Escape", "Shift", "ArrowUp"); "Unidentified" when unknown.
  /// For Text: empty.
  std::string key;
  /// For Text: the typed UTF-8 text (already layout and IME resolved). Empty otherwise.
  std::string text;
  bool repeat = false;  ///< an automatic repeat of a held key (Down only)
  bool ctrl = false, shift = false, alt = false, meta = false;

  bool isDown() const { return kind == Kind::Down; }
  bool isUp() const { return kind == Kind::Up; }
  bool isText() const { return kind == Kind::Text; }
};

/// Standard-layout gamepad indices (W3C Gamepad "standard" mapping).
struct PadButtons {
  static constexpr int A = 0, B = 1, X = 2, Y = 3, LB = 4, RB = 5, LT = 6, RT = 7, Back = 8,
                       Start = 9, LeftStick = 10, RightStick = 11, DpadUp = 12, DpadDown = 13,
                       DpadLeft = 14, DpadRight = 15, Guide = 16;
  static constexpr int kStandardCount = 17;
};
struct PadAxes {
  static constexpr int LeftX = 0, LeftY = 1, RightX = 2, RightY = 3;
};

struct InputEvent {
  enum class Type : uint8_t {
    Key,              ///< `key` (down, up or text)
    PointerMove,      ///< `pointer`
    PointerDown,      ///< `pointer`
    PointerUp,        ///< `pointer`, `outside`
    PadConnected,     ///< `padId`, `padName`, `axisCount`, `buttonCount`, `standard`
    PadDisconnected,  ///< `padId`
    PadButton,        ///< `padId`, `index` (button), `value` 0..1
    PadAxis,          ///< `padId`, `index` (axis), `value` -1..1, y down
    FocusLost,        ///< the window lost focus: every key counts as released
  };
  Type type = Type::Key;
  KeyEventInfo key;
  PointerEvent pointer;  ///< x, y in view pixels; button 0 primary, 1 middle, 2 secondary
  /// PointerUp: released outside the window (the platform layer knows); a release outside the
  /// view size given to InputSystem::setViewSize counts as outside too.
  bool outside = false;
  int padId = -1;       ///< platform instance id, stable while the pad stays connected
  int index = 0;        ///< button or axis index in the standard layout
  float value = 0;      ///< button 0..1 or axis -1..1
  std::string padName;  ///< PadConnected: the pad's name
  int axisCount = 0;    ///< PadConnected: number of axes the pad reports
  int buttonCount = PadButtons::kStandardCount;  ///< PadConnected
  bool standard = true;  ///< PadConnected: buttons and axes follow the standard layout

  static InputEvent keyDown(std::string code, std::string key = {}, bool repeat = false) {
    InputEvent e;
    e.key.code = std::move(code);
    e.key.key = std::move(key);
    e.key.repeat = repeat;
    return e;
  }
  static InputEvent keyUp(std::string code, std::string key = {}) {
    InputEvent e = keyDown(std::move(code), std::move(key));
    e.key.kind = KeyEventInfo::Kind::Up;
    return e;
  }
  static InputEvent textInput(std::string utf8) {
    InputEvent e;
    e.key.kind = KeyEventInfo::Kind::Text;
    e.key.text = std::move(utf8);
    return e;
  }
  static InputEvent pointerEvent(Type t, float x, float y, int button = 0) {
    InputEvent e;
    e.type = t;
    e.pointer = {x, y, button};
    return e;
  }
  static InputEvent padConnected(int id, std::string name, int axes = 4) {
    InputEvent e;
    e.type = Type::PadConnected;
    e.padId = id;
    e.padName = std::move(name);
    e.axisCount = axes;
    return e;
  }
  static InputEvent padDisconnected(int id) {
    InputEvent e;
    e.type = Type::PadDisconnected;
    e.padId = id;
    return e;
  }
  static InputEvent padButton(int id, int button, float v) {
    return pad(Type::PadButton, id, button, v);
  }
  static InputEvent padAxis(int id, int axis, float v) { return pad(Type::PadAxis, id, axis, v); }
  static InputEvent focusLost() {
    InputEvent e;
    e.type = Type::FocusLost;
    return e;
  }

 private:
  static InputEvent pad(Type t, int id, int i, float v) {
    InputEvent e;
    e.type = t;
    e.padId = id;
    e.index = i;
    e.value = v;
    return e;
  }
};

}  // namespace korv
