// Input mapping of a run: the play scene's key record and small pure functions that read the
// keyboard and a standard-layout gamepad (movement with dead zone and d-pad fallback, aim,
// triggers, Start, menu steps) and tell whether the machine can play at all.
#pragma once
#include <array>
#include <optional>

#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Key;
class Keyboard;
class Gamepad;
class GamepadManager;
class Scene;

/// One binding: one key, or two codes for the same key (left and right Shift, both Enters).
struct KeyBinding {
  std::array<Key*, 2> keys{};
  /// Either key held.
  bool isDown() const;
  /// A press of either key since the last call (consumes both latches).
  bool justDown();
};

/// The play scene's keys. Arrow keys aim; WASD moves; both also step menus.
struct PlayKeys {
  KeyBinding up, down, left, right;                      ///< W, S, A, D
  KeyBinding upArrow, downArrow, leftArrow, rightArrow;  ///< arrow keys
  KeyBinding restart;                                    ///< R
  KeyBinding mute;                                       ///< M
  KeyBinding fullscreen;                                 ///< F
  KeyBinding pause;                                      ///< Esc
  KeyBinding confirm;                                    ///< Enter (and keypad Enter)
  KeyBinding siphon;                                     ///< E, same as Enter in menus
  KeyBinding wall;                                       ///< Space
  KeyBinding repair;                                     ///< Shift (either)
};

PlayKeys makePlayKeys(Keyboard& keyboard);
PlayKeys makePlayKeys(Scene& scene);

/// Unit-capped WASD vector: each axis -1, 0 or 1, diagonals scaled by 1/sqrt(2).
Vec2 keyboardMoveVector(const PlayKeys& keys);
/// Arrow-key aim in eight directions (rad); none when the arrows cancel out or none is held.
std::optional<float> keyboardAimAngle(const PlayKeys& keys);

/// Pad 1, or the first connected pad when slot 1 is empty; null when no pad is connected.
Gamepad* firstGamepad(GamepadManager& pads);
Gamepad* firstGamepad(Scene& scene);

/// Left stick with the dead zone per axis (no rescaling), the d-pad when the stick is idle,
/// capped at length 1. Zero without a pad.
Vec2 gamepadMoveVector(const Gamepad* pad, float deadZone = INPUT.deadZone);
/// Right-stick aim (rad); none when the stick's length is below the dead zone.
std::optional<float> gamepadAimAngle(const Gamepad* pad, float deadZone = INPUT.deadZone);

bool isStartPressed(const Gamepad* pad);
/// The analog value (none counts 0) at least the threshold; else the button's pressed state or
/// its value at least the threshold; false when the pad lacks the button.
bool isTriggerPressed(const Gamepad* pad, std::optional<float> analog, int button,
                      float threshold = 0.5f);
/// L2 or R2.
bool isRepairTriggerPressed(const Gamepad* pad);
/// Left stick x: 0 inside the dead zone, else clamped to -1..1 (analog volume).
float gamepadAxisX(const Gamepad* pad, float deadZone = INPUT.deadZone);
/// A held.
bool isConfirmPressed(const Gamepad* pad);
/// Y held.
bool isWallButtonPressed(const Gamepad* pad);
/// Menu step of the left stick's y (-1 up, 1 down), else of the d-pad, else 0.
int gamepadNavY(const Gamepad* pad, float deadZone = INPUT.deadZone);
/// Menu step of the left stick's x (-1 left, 1 right), else of the d-pad, else 0.
int gamepadNavX(const Gamepad* pad, float deadZone = INPUT.deadZone);

/// b when it is not (0, 0), else a.
Vec2 preferNonZero(Vec2 a, Vec2 b);

/// A pad with at least four axes (two sticks).
bool isDualAxisPad(const Gamepad* pad);
/// Any connected pad with two sticks.
bool hasDualAxisGamepad(GamepadManager& pads);
/// A desktop program always has a keyboard.
bool hasKeyboard();

struct InputCaps {
  bool dualAxisGamepad = false;
  bool keyboard = false;
  bool canPlay = false;  ///< either of them
};
InputCaps detectInputCaps(GamepadManager& pads);
InputCaps detectInputCaps(Scene& scene);

}  // namespace korv
