// Input mapping: keyboard vectors and aim, the pad's dead zone and d-pad fallback, triggers,
// menu steps and the detection of a usable pad.
#include "game/utils/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/input/gamepad.h"
#include "engine/input/keyboard.h"

using namespace korv;

namespace {

// Aim angles below are fractions of this value: a quarter of it is 45 degrees, and a half points
// straight down in screen coordinates.
constexpr float kHalfTurn = std::numbers::pi_v<float>;

// The pad is connected and has the standard number of buttons, all released, with axes in the
// order left x, left y, right x, right y.
Gamepad makePad(float lx = 0, float ly = 0, float rx = 0, float ry = 0) {
  Gamepad p;
  p.connected = true;
  p.buttons.assign(PadButtons::kStandardCount, {});
  p.axes = {lx, ly, rx, ry};
  return p;
}

// The pressed flag follows the value, so a value of 0 releases the button.
void press(Gamepad& p, int button, float value = 1) {
  p.buttons[button].value = value;
  p.buttons[button].pressed = value > 0;
}

// Only key-downs are sent, so the codes stay held for the rest of this keyboard's life.
void hold(Keyboard& kb, std::initializer_list<const char*> codes) {
  for (const char* c : codes) kb.handle(InputEvent::keyDown(c).key);
}

}  // namespace

TEST(KeyboardInput, MoveVectorIsUnitOnDiagonalsAndCancelsOpposites) {
  struct Case {
    std::initializer_list<const char*> held;
    float x, y;
  } cases[] = {
      {{}, 0, 0},
      {{"KeyD"}, 1, 0},
      {{"KeyW"}, 0, -1},
      {{"KeyW", "KeyD"}, float(M_SQRT1_2), -float(M_SQRT1_2)},
      {{"KeyS", "KeyA"}, -float(M_SQRT1_2), float(M_SQRT1_2)},
      {{"KeyA", "KeyD"}, 0, 0},
      {{"KeyA", "KeyD", "KeyS"}, 0, 1},
  };
  // A fresh keyboard for each case keeps one case's held keys out of the next. W+D, raw (1, -1),
  // comes back at unit length, about 0.7071 per axis. A and D cancel each other, which leaves S
  // alone as (0, 1).
  for (auto& c : cases) {
    Keyboard kb;
    PlayKeys keys = makePlayKeys(kb);
    hold(kb, c.held);
    Vec2 v = keyboardMoveVector(keys);
    EXPECT_FLOAT_EQ(v.x, c.x) << c.held.size();
    EXPECT_FLOAT_EQ(v.y, c.y) << c.held.size();
  }
}

// Angles follow screen axes with y pointing down, so ArrowDown gives plus half of kHalfTurn. Left
// and Right cancel, which leaves Up at minus a half. All four cancel to a zero vector, which gives
// no angle.
TEST(KeyboardInput, ArrowsAimInEightDirections) {
  struct Case {
    std::initializer_list<const char*> held;
    std::optional<float> angle;
  } cases[] = {
      {{"ArrowRight"}, 0.f},
      {{"ArrowRight", "ArrowDown"}, kHalfTurn / 4},
      {{"ArrowDown"}, kHalfTurn / 2},
      {{"ArrowDown", "ArrowLeft"}, 3 * kHalfTurn / 4},
      {{"ArrowLeft"}, kHalfTurn},
      {{"ArrowLeft", "ArrowUp"}, -3 * kHalfTurn / 4},
      {{"ArrowUp"}, -kHalfTurn / 2},
      {{"ArrowUp", "ArrowRight"}, -kHalfTurn / 4},
      {{"ArrowLeft", "ArrowRight", "ArrowUp"}, -kHalfTurn / 2},
      {{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (auto& c : cases) {
    Keyboard kb;
    PlayKeys keys = makePlayKeys(kb);
    hold(kb, c.held);
    auto a = keyboardAimAngle(keys);
    ASSERT_EQ(a.has_value(), c.angle.has_value()) << *c.held.begin();
    if (a) EXPECT_NEAR(*a, *c.angle, 1e-6) << *c.held.begin();
  }
}

// The confirm edge is reported only once, so a second justDown with no new key-down is false.
TEST(KeyboardInput, EitherShiftRepairsAndPressesAreEdges) {
  Keyboard kb;
  PlayKeys keys = makePlayKeys(kb);
  EXPECT_FALSE(keys.repair.isDown());
  hold(kb, {"ShiftRight"});
  EXPECT_TRUE(keys.repair.isDown());
  hold(kb, {"NumpadEnter"});
  EXPECT_TRUE(keys.confirm.justDown());
  EXPECT_FALSE(keys.confirm.justDown()) << "one press, one edge";
}

TEST(GamepadInput, MoveVectorDeadZonePerAxisAndDpadFallback) {
  struct Case {
    float lx, ly;
    std::initializer_list<int> dpad;
    float x, y;
  } cases[] = {
      {0.2f, 0.9f, {}, 0, 0.9f},  // x inside the dead zone, y used as it is
      {0.9f, 0.9f, {}, float(M_SQRT1_2), float(M_SQRT1_2)},
      {0.25f, 0, {}, 0.25f, 0},  // at the dead zone: used, not rescaled
      {0.24f, -0.24f, {}, 0, 0},
      {0, 0, {PadButtons::DpadRight}, 1, 0},
      {0, 0, {PadButtons::DpadUp, PadButtons::DpadLeft}, -float(M_SQRT1_2), -float(M_SQRT1_2)},
      {0, 0, {PadButtons::DpadLeft, PadButtons::DpadRight}, 0, 0},
      {0.5f, 0, {PadButtons::DpadUp}, 0.5f, 0},  // a live stick wins over the d-pad
  };
  // Each stick axis under 0.25 is zeroed on its own, and 0.25 itself is kept unscaled. (0.9, 0.9)
  // is about 1.27 long and is shortened to unit length, while (0.5, 0) stays at 0.5. The d-pad is
  // read only when the stick is zero after this step.
  for (auto& c : cases) {
    Gamepad pad = makePad(c.lx, c.ly);
    for (int b : c.dpad) press(pad, b);
    Vec2 v = gamepadMoveVector(&pad);
    EXPECT_NEAR(v.x, c.x, 1e-6) << c.lx << "," << c.ly;
    EXPECT_NEAR(v.y, c.y, 1e-6) << c.lx << "," << c.ly;
  }
  Vec2 none = gamepadMoveVector(nullptr);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
}

// Aim is judged on the stick's length, not axis by axis. (0.15, 0.15) is about 0.21 long and gives
// no angle. (0.2, 0.2) is about 0.28 long and aims at 45 degrees, although each of its axes is
// under 0.25.
TEST(GamepadInput, AimNeedsTheStickPastTheDeadZone) {
  Gamepad still = makePad(0, 0, 0.15f, 0.15f);
  EXPECT_FALSE(gamepadAimAngle(&still));
  Gamepad diag = makePad(0, 0, 0.2f, 0.2f);
  ASSERT_TRUE(gamepadAimAngle(&diag));
  EXPECT_NEAR(*gamepadAimAngle(&diag), kHalfTurn / 4, 1e-6);
  Gamepad up = makePad(0, 0, 0, -1);
  EXPECT_NEAR(*gamepadAimAngle(&up), -kHalfTurn / 2, 1e-6);
  EXPECT_FALSE(gamepadAimAngle(nullptr));
}

// The second argument is an analog value that counts from 0.5 upward. The button's own pressed
// flag counts at any value, as RT does at 0.3 below.
TEST(GamepadInput, TriggersCountFromHalfOrWhenTheButtonSaysPressed) {
  Gamepad pad = makePad();
  EXPECT_FALSE(isTriggerPressed(&pad, 0.49f, PadButtons::LT));
  EXPECT_TRUE(isTriggerPressed(&pad, 0.5f, PadButtons::LT));
  pad.buttons[PadButtons::LT] = {false, 0.49f};
  EXPECT_FALSE(isRepairTriggerPressed(&pad));
  pad.buttons[PadButtons::RT] = {true, 0.3f};
  EXPECT_TRUE(isRepairTriggerPressed(&pad)) << "the pad reports R2 pressed";
  EXPECT_FALSE(isTriggerPressed(&pad, std::nullopt, 40)) << "missing button";
  EXPECT_TRUE(isTriggerPressed(&pad, 0.7f, 40)) << "the analog value alone is enough";
  EXPECT_FALSE(isRepairTriggerPressed(nullptr));
}

TEST(GamepadInput, ButtonsAndMenuSteps) {
  Gamepad pad = makePad();
  EXPECT_FALSE(isConfirmPressed(&pad) || isWallButtonPressed(&pad) || isStartPressed(&pad));
  press(pad, PadButtons::A);
  press(pad, PadButtons::Y);
  press(pad, PadButtons::Start);
  EXPECT_TRUE(isConfirmPressed(&pad) && isWallButtonPressed(&pad) && isStartPressed(&pad));

  struct Case {
    float lx, ly;
    std::initializer_list<int> dpad;
    int navX, navY;
  } cases[] = {
      {0, -0.25f, {}, 0, -1},
      {0, 0.25f, {}, 0, 1},
      {0, 0.2f, {}, 0, 0},
      {-0.3f, 0, {}, -1, 0},
      {0.3f, 0, {PadButtons::DpadLeft}, 1, 0},
      {0, 0, {PadButtons::DpadUp, PadButtons::DpadRight}, 1, -1},
  };
  // A menu step takes the sign of a stick axis once that axis reaches 0.25, so 0.2 gives 0. A live
  // stick wins over the d-pad, and the d-pad fills in when the stick rests, so Up and Right give
  // (1, -1).
  for (auto& c : cases) {
    Gamepad p = makePad(c.lx, c.ly);
    for (int b : c.dpad) press(p, b);
    EXPECT_EQ(gamepadNavX(&p), c.navX) << c.lx << "," << c.ly;
    EXPECT_EQ(gamepadNavY(&p), c.navY) << c.lx << "," << c.ly;
  }
  // gamepadAxisX zeroes -0.1 but passes -0.6 through unchanged rather than turning it into a step.
  Gamepad slider = makePad(-0.1f);
  EXPECT_EQ(gamepadAxisX(&slider), 0);
  slider.axes[0] = -0.6f;
  EXPECT_FLOAT_EQ(gamepadAxisX(&slider), -0.6f);
  EXPECT_EQ(gamepadNavY(nullptr), 0);
}

TEST(GamepadInput, FirstPadAndDualAxisDetection) {
  GamepadManager pads;
  EXPECT_EQ(firstGamepad(pads), nullptr);
  InputCaps none = detectInputCaps(pads);
  EXPECT_FALSE(none.dualAxisGamepad);
  EXPECT_TRUE(none.keyboard && none.canPlay) << "a desktop program has a keyboard";

  pads.handle(InputEvent::padConnected(7, "two axes", 2));
  ASSERT_NE(firstGamepad(pads), nullptr);
  EXPECT_EQ(firstGamepad(pads)->id, "two axes");
  EXPECT_FALSE(detectInputCaps(pads).dualAxisGamepad) << "two axes is not a twin-stick pad";

  pads.handle(InputEvent::padConnected(8, "sticks", 4));
  EXPECT_TRUE(detectInputCaps(pads).dualAxisGamepad);
  // Removing pad 7 leaves pad 8 as the first connected pad.
  pads.handle(InputEvent::padDisconnected(7));
  EXPECT_EQ(firstGamepad(pads)->id, "sticks") << "slot 1 empty: the first connected pad";

  // preferNonZero keeps the first vector when the second is zero and otherwise takes the second,
  // so (0, -0.5) replaces (1, 2).
  EXPECT_EQ(preferNonZero({1, 2}, {0, 0}).x, 1);
  EXPECT_EQ(preferNonZero({1, 2}, {0, -0.5f}).y, -0.5f);
}
