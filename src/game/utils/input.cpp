// Key bindings of a run and the gamepad readers, over the engine's keyboard and pads.
#include "game/utils/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/portable_math.h"
#include "engine/input/gamepad.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard.h"
#include "engine/scene/game.h"
#include "engine/scene/scene.h"

namespace korv {

// A binding made with a single code keeps a null second slot, which the null check skips.
bool KeyBinding::isDown() const {
  return std::any_of(keys.begin(), keys.end(), [](Key* k) { return k && k->isDown(); });
}

bool KeyBinding::justDown() {
  // The loop does not stop at the first hit. With both Shift keys pressed in one frame, stopping
  // early would leave the second latch set, and the next call would report a press again.
  bool any = false;
  for (Key* k : keys)
    if (k && k->justDown()) any = true;  // consume every latch, not just the first
  return any;
}

PlayKeys makePlayKeys(Keyboard& kb) {
  // Each binding stores the addresses of the Key objects that addKey returns, so it reads the
  // keyboard's live state.
  auto one = [&kb](const char* code) { return KeyBinding{{&kb.addKey(code), nullptr}}; };
  auto two = [&kb](const char* a, const char* b) {
    return KeyBinding{{&kb.addKey(a), &kb.addKey(b)}};
  };
  PlayKeys k;
  k.up = one("KeyW");
  k.down = one("KeyS");
  k.left = one("KeyA");
  k.right = one("KeyD");
  k.upArrow = one("ArrowUp");
  k.downArrow = one("ArrowDown");
  k.leftArrow = one("ArrowLeft");
  k.rightArrow = one("ArrowRight");
  k.restart = one("KeyR");
  k.mute = one("KeyM");
  k.fullscreen = one("KeyF");
  k.pause = one("Escape");
  k.confirm = two("Enter", "NumpadEnter");
  k.siphon = one("KeyE");
  k.wall = one("Space");
  k.repair = two("ShiftLeft", "ShiftRight");
  return k;
}

PlayKeys makePlayKeys(Scene& scene) {
  return makePlayKeys(scene.game().input().keyboard);
}

// Y grows downwards, so W gives -1. Holding W and D gives (1, -1), scaled to about (0.707,
// -0.707), length 1. Opposite keys held together cancel to 0.
Vec2 keyboardMoveVector(const PlayKeys& keys) {
  float x = float(keys.right.isDown()) - float(keys.left.isDown());
  float y = float(keys.down.isDown()) - float(keys.up.isDown());
  if (x != 0 && y != 0) {
    x *= float(M_SQRT1_2);
    y *= float(M_SQRT1_2);
  }
  return {x, y};
}

// The angle is measured with y down: right is 0, down is pi/2, up is -pi/2, left is pi. Up plus
// Right gives atan2(-1, 1) = -pi/4.
std::optional<float> keyboardAimAngle(const PlayKeys& keys) {
  float x = float(keys.rightArrow.isDown()) - float(keys.leftArrow.isDown());
  float y = float(keys.downArrow.isDown()) - float(keys.upArrow.isDown());
  if (x == 0 && y == 0) return std::nullopt;
  return static_cast<float>(portableAtan2(y, x));
}

// Checking total() first skips both lookups when nothing is connected.
Gamepad* firstGamepad(GamepadManager& pads) {
  if (pads.total() == 0) return nullptr;
  if (Gamepad* p = pads.pad(1)) return p;
  auto all = pads.getAll();
  return all.empty() ? nullptr : all.front();
}

Gamepad* firstGamepad(Scene& scene) {
  return firstGamepad(scene.game().input().gamepads);
}

namespace {

float deadZoned(float v, float deadZone) {
  return std::fabs(v) >= deadZone ? v : 0.f;
}

// The stick wins over the d-pad. When both d-pad directions are held, the negative step wins.
int navStep(float stick, bool dpadNeg, bool dpadPos, float deadZone) {
  if (stick <= -deadZone) return -1;
  if (stick >= deadZone) return 1;
  if (dpadNeg) return -1;
  if (dpadPos) return 1;
  return 0;
}

}  // namespace

Vec2 gamepadMoveVector(const Gamepad* pad, float deadZone) {
  if (!pad) return {};
  float x = deadZoned(pad->axis(PadAxes::LeftX), deadZone);
  float y = deadZoned(pad->axis(PadAxes::LeftY), deadZone);
  // The d-pad is read only when both stick axes are inside the dead zone, so a slight stick tilt
  // hides the d-pad.
  if (x == 0 && y == 0) {
    x = float(pad->right()) - float(pad->left());
    y = float(pad->down()) - float(pad->up());
  }
  // A d-pad diagonal (1, 1) has length 1.414 and becomes (0.707, 0.707). A stick inside the unit
  // circle keeps its length.
  float len = static_cast<float>(portableHypot(x, y));
  if (len > 1) {
    x /= len;
    y /= len;
  }
  return {x, y};
}

std::optional<float> gamepadAimAngle(const Gamepad* pad, float deadZone) {
  if (!pad) return std::nullopt;
  Vec2 s = pad->rightStick();
  // The dead zone tests the stick's length, not each axis. (0.2, 0.2) has length 0.283, so it
  // gives no aim under a zone of 0.3.
  if (portableHypot(s.x, s.y) < deadZone) return std::nullopt;
  return static_cast<float>(portableAtan2(s.y, s.x));
}

bool isStartPressed(const Gamepad* pad) {
  return pad && pad->isPressed(PadButtons::Start);
}

bool isTriggerPressed(const Gamepad* pad, std::optional<float> analog, int button,
                      float threshold) {
  if (!pad) return false;
  // The analog reading is tried first, so an out-of-range button index still returns true when the
  // analog value is high enough.
  if (analog.value_or(0.f) >= threshold) return true;
  if (button < 0 || button >= int(pad->buttons.size())) return false;
  const GamepadButton& b = pad->buttons[button];
  return b.pressed || b.value >= threshold;
}

bool isRepairTriggerPressed(const Gamepad* pad) {
  if (!pad) return false;
  // Both triggers use the default threshold of 0.5.
  return isTriggerPressed(pad, pad->L2(), PadButtons::LT) ||
         isTriggerPressed(pad, pad->R2(), PadButtons::RT);
}

float gamepadAxisX(const Gamepad* pad, float deadZone) {
  if (!pad) return 0;
  return std::clamp(deadZoned(pad->axis(PadAxes::LeftX), deadZone), -1.f, 1.f);
}

bool isConfirmPressed(const Gamepad* pad) {
  return pad && pad->A();
}
bool isWallButtonPressed(const Gamepad* pad) {
  return pad && pad->Y();
}

int gamepadNavY(const Gamepad* pad, float deadZone) {
  if (!pad) return 0;
  // On this axis, up on the stick is negative, matching the d-pad's up mapping to -1.
  return navStep(pad->axis(PadAxes::LeftY), pad->up(), pad->down(), deadZone);
}

int gamepadNavX(const Gamepad* pad, float deadZone) {
  if (!pad) return 0;
  return navStep(pad->axis(PadAxes::LeftX), pad->left(), pad->right(), deadZone);
}

Vec2 preferNonZero(Vec2 a, Vec2 b) {
  return (b.x != 0 || b.y != 0) ? b : a;
}

bool isDualAxisPad(const Gamepad* pad) {
  return pad && pad->axes.size() >= 4;
}

bool hasDualAxisGamepad(GamepadManager& pads) {
  // The pads are refreshed before they are listed, so a newly connected pad counts.
  pads.refreshPads();
  auto all = pads.getAll();
  return std::any_of(all.begin(), all.end(), [](Gamepad* p) { return isDualAxisPad(p); });
}

bool hasKeyboard() {
  return true;
}

InputCaps detectInputCaps(GamepadManager& pads) {
  InputCaps caps;
  caps.dualAxisGamepad = hasDualAxisGamepad(pads);
  caps.keyboard = hasKeyboard();
  // Because hasKeyboard returns true, canPlay is always true here.
  caps.canPlay = caps.dualAxisGamepad || caps.keyboard;
  return caps;
}

InputCaps detectInputCaps(Scene& scene) {
  return detectInputCaps(scene.game().input().gamepads);
}

}  // namespace korv
