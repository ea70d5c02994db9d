// Input layer: key latches and hooks, pointer release outside, gamepad slots and mapping, and the
// SDL translation (tables, hand-made SDL events, and a virtual SDL controller end to end).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "engine/input/sdl_input.h"

namespace korv {
namespace {

using T = InputEvent::Type;

// ---- keyboard ----

TEST(Keyboard, JustDownIsOncePerPressInItsFrame) {
  InputSystem in;
  Key& w = in.keyboard.addKey("KeyW");
  EXPECT_FALSE(w.justDown());

  in.handle(InputEvent::keyDown("KeyW", "w"));
  EXPECT_TRUE(in.keyboard.isDown("KeyW"));
  // justDown consumes the latch: the first read after a fresh press returns true and clears it, so
  // the next read in the same press is false although the key is still held.
  EXPECT_TRUE(w.justDown());
  EXPECT_FALSE(w.justDown()) << "second ask in the same press";

  // Held across frames with OS repeats: no new press.
  in.endFrame();
  // After endFrame the key is still held; OS repeats arrive with repeat set and must leave the
  // latch empty, or holding a key would fire presses at the repeat rate.
  in.handle(InputEvent::keyDown("KeyW", "w", /*repeat=*/true));
  in.handle(InputEvent::keyDown("KeyW", "w", true));
  EXPECT_FALSE(w.justDown());
  EXPECT_TRUE(w.isDown());

  // Released, then pressed and released again within one frame: one press.
  in.handle(InputEvent::keyUp("KeyW"));
  in.handle(InputEvent::keyDown("KeyW"));
  in.handle(InputEvent::keyUp("KeyW"));
  EXPECT_FALSE(w.isDown());
  EXPECT_TRUE(in.keyboard.justDown("KeyW"));
  EXPECT_FALSE(in.keyboard.justDown("KeyW"));

  // A press and a release nobody read in their frame are gone after it; a held key stays held.
  in.handle(InputEvent::keyDown("Escape"));
  in.handle(InputEvent::keyDown("KeyF"));
  in.handle(InputEvent::keyUp("KeyF"));
  in.endFrame();
  // endFrame discards unread latches, so a press nobody polled in its own frame never appears a
  // frame late, while Escape's held state survives.
  EXPECT_FALSE(in.keyboard.justDown("Escape"));
  EXPECT_FALSE(in.keyboard.justDown("KeyF"));
  EXPECT_FALSE(in.keyboard.addKey("KeyF").justUp());
  EXPECT_TRUE(in.keyboard.isDown("Escape"));

  // A repeat for a key we never saw go down (pressed before focus) is not a press.
  in.handle(InputEvent::keyDown("KeyA", "a", true));
  EXPECT_TRUE(in.keyboard.isDown("KeyA"));
  EXPECT_FALSE(in.keyboard.justDown("KeyA"));
}

TEST(Keyboard, FocusLossReleasesKeysAndClearsLatches) {
  InputSystem in;
  in.handle(InputEvent::keyDown("Space"));
  in.handle(InputEvent::keyDown("ShiftLeft"));
  // Focus loss releases every held key and clears the latches, since their key-ups would go to
  // another window.
  in.handle(InputEvent::focusLost());
  EXPECT_FALSE(in.keyboard.isDown("Space"));
  EXPECT_FALSE(in.keyboard.isDown("ShiftLeft"));
  EXPECT_FALSE(in.keyboard.justDown("Space"));
  in.handle(InputEvent::keyDown("Space"));
  EXPECT_TRUE(in.keyboard.justDown("Space")) << "a fresh press after focus returns";
}

TEST(Keyboard, KeyDownListenersSeeRepeatsAndCanRemoveThemselves) {
  InputSystem in;
  std::vector<std::string> seen;
  uint64_t selfId = 0;
  // This listener disconnects itself during its own call; the expected log shows it runs once and
  // the same event still reaches the listener added after it.
  selfId = in.keyboard.onKeyDown([&](const KeyEventInfo& e) {
    seen.push_back("once:" + e.code);
    in.keyboard.keydown.disconnect(selfId);
  });
  // Sees every down, OS repeats marked +r; key-ups never reach onKeyDown listeners, so the KeyP
  // release logs nothing.
  uint64_t allId = in.keyboard.onKeyDown(
      [&](const KeyEventInfo& e) { seen.push_back(e.code + (e.repeat ? "+r" : "")); });
  in.handle(InputEvent::keyDown("KeyP"));
  in.handle(InputEvent::keyDown("KeyP", "p", true));
  in.handle(InputEvent::keyUp("KeyP"));
  // With both listeners gone, KeyQ reaches no one and the log ends at three entries.
  in.keyboard.keydown.disconnect(allId);
  in.handle(InputEvent::keyDown("KeyQ"));
  EXPECT_EQ(seen, (std::vector<std::string>{"once:KeyP", "KeyP", "KeyP+r"}));
}

TEST(KeyHook, SeesEverythingFirstAndConsumes) {
  InputSystem in;
  std::vector<std::string> hookLog, sceneLog, textLog;
  bool consoleOpen = false;
  // A console-like hook: backquote toggles and is consumed; while open it eats keys and text.
  in.addKeyHook([&](const KeyEventInfo& e) {
    // Logs all the first hook sees: key codes, text as text:..., ^ for releases and +r for
    // repeats, showing hooks get every kind of event before anything else.
    hookLog.push_back((e.isText() ? "text:" + e.text : e.code) + (e.isUp() ? "^" : "") +
                      (e.repeat ? "+r" : ""));
    if (e.code == "Backquote") {
      // Only a fresh down toggles; the repeat and the up are consumed by the return below but
      // leave the console open, so down, repeat, up ends with consoleOpen true.
      if (e.isDown() && !e.repeat) consoleOpen = !consoleOpen;
      return true;
    }
    // While open, returning true eats every key and text event, so nothing reaches the later hook,
    // the keyboard state or the listeners.
    return consoleOpen;
  });
  // Added after it, so it never sees what the first one consumed.
  int second = in.addKeyHook([&](const KeyEventInfo& e) { return e.code == "KeyP"; });
  in.keyboard.onKeyDown([&](const KeyEventInfo& e) { sceneLog.push_back(e.code); });
  in.text.connect([&](const KeyEventInfo& e) { textLog.push_back(e.text); });

  // With the console closed, KeyW and text w pass both hooks and reach the scene listener and the
  // text signal.
  in.handle(InputEvent::keyDown("KeyW"));
  in.handle(InputEvent::textInput("w"));
  in.handle(InputEvent::keyDown("KeyP"));  // consumed by the second hook
  in.handle(InputEvent::keyDown("Backquote"));
  in.handle(InputEvent::keyDown("Backquote", "`", true));
  in.handle(InputEvent::keyUp("Backquote"));
  in.handle(InputEvent::keyDown("KeyD"));
  in.handle(InputEvent::textInput("d"));
  // A consumed up does not reach keyboard state either, so W stays held for the game while the
  // console is open.
  in.handle(InputEvent::keyUp("KeyW"));  // eaten too: W stays held for the game

  EXPECT_EQ(hookLog, (std::vector<std::string>{"KeyW", "text:w", "KeyP", "Backquote", "Backquote+r",
                                               "Backquote^", "KeyD", "text:d", "KeyW^"}));
  EXPECT_EQ(sceneLog, (std::vector<std::string>{"KeyW"}));
  EXPECT_EQ(textLog, (std::vector<std::string>{"w"}));
  // Consumed downs never touch keyboard state: Backquote and KeyD are not held and KeyP has no
  // latch.
  EXPECT_FALSE(in.keyboard.isDown("Backquote"));
  EXPECT_FALSE(in.keyboard.isDown("KeyD"));
  EXPECT_FALSE(in.keyboard.justDown("KeyP"));
  EXPECT_TRUE(consoleOpen);

  in.removeKeyHook(second);
  // The first hook still consumes Backquote and closes the console; with the second hook removed,
  // KeyP reaches the keyboard and latches.
  in.handle(InputEvent::keyDown("Backquote"));  // close
  in.handle(InputEvent::keyDown("KeyP"));
  EXPECT_TRUE(in.keyboard.justDown("KeyP"));
}

// ---- pointer ----

TEST(Pointer, ReleaseOutsideTheViewIsUpOutside) {
  InputSystem in;
  // With a view size a release is classified by position: anything outside 0..799 by 0..599
  // becomes pointerupoutside.
  in.setViewSize(800, 600);
  std::vector<std::string> log;
  for (const char* name : {"pointerdown", "pointermove", "pointerup", "pointerupoutside"}) {
    in.pointer.on(name, [&log, name](const PointerEvent& e) {
      log.push_back(std::string(name) + " " + std::to_string(int(e.x)) + "," +
                    std::to_string(int(e.y)) + " b" + std::to_string(e.button));
    });
  }
  // pointerwheel is not a name on() accepts, and it returns 0 in place of a listener id.
  EXPECT_EQ(in.pointer.on("pointerwheel", [](const PointerEvent&) {}), 0u);

  in.handle(InputEvent::pointerEvent(T::PointerMove, 100, 50));
  in.handle(InputEvent::pointerEvent(T::PointerDown, 100, 50, 0));
  EXPECT_TRUE(in.pointer.isDown());
  EXPECT_TRUE(in.pointer.justDown());
  in.endFrame();
  EXPECT_FALSE(in.pointer.justDown());
  // The move to x 900 is still reported while the button is down, and the release there lies past
  // the 800-wide view.
  in.handle(InputEvent::pointerEvent(T::PointerMove, 900, 50));
  in.handle(InputEvent::pointerEvent(T::PointerUp, 900, 50, 0));  // dragged off the right edge
  EXPECT_FALSE(in.pointer.isDown());
  // 799,599 is the last pixel inside the view, so this release is a plain pointerup.
  in.handle(InputEvent::pointerEvent(T::PointerDown, 799, 599, 2));
  in.handle(InputEvent::pointerEvent(T::PointerUp, 799, 599, 2));
  in.handle(InputEvent::pointerEvent(T::PointerDown, 10, 10, 0));
  in.handle(InputEvent::pointerEvent(T::PointerUp, -1, 10, 0));  // off the left edge
  in.handle(InputEvent::pointerEvent(T::PointerDown, 20, 30, 0));
  // Losing focus with the button down ends the press as pointerupoutside at the last known
  // position 20,30.
  in.handle(InputEvent::focusLost());  // released somewhere else
  EXPECT_FALSE(in.pointer.isDown());

  EXPECT_EQ(log, (std::vector<std::string>{"pointermove 100,50 b0", "pointerdown 100,50 b0",
                                           "pointermove 900,50 b0", "pointerupoutside 900,50 b0",
                                           "pointerdown 799,599 b2", "pointerup 799,599 b2",
                                           "pointerdown 10,10 b0", "pointerupoutside -1,10 b0",
                                           "pointerdown 20,30 b0", "pointerupoutside 20,30 b0"}));
  // The focus loss does not move the pointer; x keeps the last reported position.
  EXPECT_FLOAT_EQ(in.pointer.x(), 20);

  // Without a view size only the platform's flag makes a release outside.
  InputSystem bare;
  int ups = 0, outs = 0;
  bare.pointer.on("pointerup", [&](const PointerEvent&) { ++ups; });
  bare.pointer.on("pointerupoutside", [&](const PointerEvent&) { ++outs; });
  // Without a view size nothing is outside by position, so even 5000,5000 is a plain pointerup;
  // only the outside flag on the event yields pointerupoutside.
  bare.handle(InputEvent::pointerEvent(T::PointerUp, 5000, 5000));
  InputEvent flagged = InputEvent::pointerEvent(T::PointerUp, 5, 5);
  flagged.outside = true;
  bare.handle(flagged);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(outs, 1);
}

// ---- gamepads ----

struct PadLog {
  std::vector<std::string> lines;
  // Records connect, disconnect and button-down callbacks as text so each test compares their
  // order with one vector.
  void attach(GamepadManager& g) {
    g.onConnected(
        [this](Gamepad& p) { lines.push_back("+" + p.id + "@" + std::to_string(p.index)); });
    g.onDisconnected([this](Gamepad& p) {
      // Appends still if the pad reports connected inside its disconnect callback; no expected log
      // contains it, so the flag is cleared before the callback runs.
      lines.push_back("-" + p.id + "@" + std::to_string(p.index) + (p.connected ? " still" : ""));
    });
    g.onDown([this](Gamepad& p, int b, float v) {
      char buf[64];
      // The value is printed with two decimals so analog trigger presses show their level, e.g.
      // down pad b6 0.49.
      std::snprintf(buf, sizeof buf, "down %s b%d %.2f", p.id.c_str(), b, v);
      lines.push_back(buf);
    });
  }
};

TEST(Gamepads, SlotsFillFirstFreeAndAreReusedAfterUnplug) {
  InputSystem in;
  PadLog log;
  log.attach(in.gamepads);
  auto& g = in.gamepads;
  EXPECT_EQ(g.total(), 0);
  // pad() takes a 1-based slot number; the log's @index is 0-based, so pad(1) is the slot logged
  // as @0.
  EXPECT_EQ(g.pad(1), nullptr);

  in.handle(InputEvent::padConnected(10, "first"));
  in.handle(InputEvent::padConnected(11, "second"));
  // A second connect for an id already in a slot changes nothing: total stays 2 and no + line is
  // logged.
  in.handle(InputEvent::padConnected(11, "second"));  // duplicate report: ignored
  ASSERT_EQ(g.total(), 2);
  Gamepad* first = g.pad(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, "first");
  EXPECT_EQ(g.pad(2)->id, "second");
  // getPad counts from 0 and pad from 1, so getPad(1) and pad(2) name the same slot.
  EXPECT_EQ(g.getPad(1), g.pad(2));

  in.handle(InputEvent::padButton(10, PadButtons::A, 1));
  in.handle(InputEvent::padAxis(10, PadAxes::LeftX, -0.5f));
  EXPECT_TRUE(first->A());
  // Unplugging frees slot 0 and clears the pad's state, so the A press and the -0.5 stick read
  // idle afterwards.
  in.handle(InputEvent::padDisconnected(10));
  EXPECT_EQ(g.total(), 1);
  EXPECT_EQ(g.pad(1), nullptr);
  EXPECT_FALSE(first->connected);
  EXPECT_FALSE(first->A()) << "an unplugged pad reads idle";
  EXPECT_EQ(first->leftStick().x, 0);
  // Events for an id with no slot are ignored: B is not pressed when the slot is reused below.
  in.handle(InputEvent::padButton(10, PadButtons::B, 1));  // stale id: dropped
  ASSERT_EQ(g.getAll().size(), 1u);
  EXPECT_EQ(g.getAll()[0]->id, "second");

  // New pads take the lowest free slot: third goes into the freed slot 0, fourth and fifth into 2
  // and 3; with four slots full, sixth gets none and logs nothing.
  in.handle(InputEvent::padConnected(12, "third"));
  in.handle(InputEvent::padConnected(13, "fourth"));
  in.handle(InputEvent::padConnected(14, "fifth"));
  in.handle(InputEvent::padConnected(15, "sixth"));  // no slot left
  EXPECT_EQ(g.total(), 4);
  EXPECT_EQ(g.pad(1)->id, "third");
  // Slot objects are kept, so the pointer taken from first's connection now reads the third pad.
  EXPECT_EQ(g.pad(1), first) << "the slot object is reused, old pointers stay valid";
  EXPECT_FALSE(g.pad(1)->isPressed(PadButtons::B));
  EXPECT_EQ(g.pad(3)->id, "fourth");
  EXPECT_EQ(g.pad(4)->id, "fifth");
  in.handle(InputEvent::padDisconnected(15));  // never got a slot: nothing happens

  // The only down line is first's A press; the -0.5 axis and the dropped B press log nothing.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"+first@0", "+second@1", "down first b0 1.00",
                                                 "-first@0", "+third@0", "+fourth@2", "+fifth@3"}));
}

TEST(Gamepads, OnlyThePadInPlayLeavingOrFocusLossIsAFrameEdge) {
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    bool padLost, focusLost;
  };
  // Pad 10 connects first and takes slot 1; only its leaving sets firstPadLost, even after pad 11
  // has gone, and focus loss is reported on its own flag.
  const Case cases[] = {
      {"the first pad leaves", {InputEvent::padDisconnected(10)}, true, false},
      {"a second pad leaves", {InputEvent::padDisconnected(11)}, false, false},
      {"the first leaves after the second",
       {InputEvent::padDisconnected(11), InputEvent::padDisconnected(10)},
       true,
       false},
      {"an unknown pad leaves", {InputEvent::padDisconnected(99)}, false, false},
      {"focus lost", {InputEvent::focusLost()}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputSystem in;
    in.handle(InputEvent::padConnected(10, "first"));
    in.handle(InputEvent::padConnected(11, "second"));
    for (const InputEvent& e : c.events) in.handle(e);
    EXPECT_EQ(in.gamepads.firstPadLost(), c.padLost);
    EXPECT_EQ(in.focusLost(), c.focusLost);
    // endFrame clears both edges, so each is seen for one frame only.
    in.endFrame();
    EXPECT_FALSE(in.gamepads.firstPadLost());
    EXPECT_FALSE(in.focusLost());
  }
}

TEST(Gamepads, RumbleGoesToTheSenderAndIsLogged) {
  InputSystem in;
  std::vector<int> sent;
  // The fake sender records each pad id it is asked for and reports delivery only for id 10, so
  // the second pad's request is logged as undelivered.
  in.gamepads.rumbleSender = [&sent](int id, float, float, int) {
    sent.push_back(id);
    return id == 10;
  };
  in.handle(InputEvent::padConnected(10, "first"));
  in.handle(InputEvent::padConnected(11, "second"));
  // Strengths 2 and -1 are clamped to 1 and 0, as the logged low and high show.
  EXPECT_TRUE(in.gamepads.rumble(*in.gamepads.pad(1), 2.f, -1.f, 100));
  EXPECT_FALSE(in.gamepads.rumble(*in.gamepads.pad(2), 0.5f, 0.5f, 100));
  // A zero length is refused before the sender: sent holds only 10 and 11 and the log stays at two
  // entries.
  EXPECT_FALSE(in.gamepads.rumble(*in.gamepads.pad(2), 0.5f, 0.5f, 0)) << "no length: nothing";
  EXPECT_EQ(sent, (std::vector<int>{10, 11}));
  const auto& log = in.gamepads.rumbleRequests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].low, 1.f) << "strengths are clamped to 0..1";
  EXPECT_EQ(log[0].high, 0.f);
  EXPECT_TRUE(log[0].delivered);
  // pad holds the 0-based slot index of the second pad, 1, not its id 11.
  EXPECT_EQ(log[1].pad, 1);
  EXPECT_FALSE(log[1].delivered);
  // Forty more requests: the log keeps at most kRumbleLog entries while rumbleCount counts every
  // accepted request, 2 + 40 = 42, the zero-length one excluded.
  for (int i = 0; i < 40; ++i) in.gamepads.rumble(*in.gamepads.pad(1), 1, 1, 10);
  EXPECT_EQ(in.gamepads.rumbleRequests().size(), GamepadManager::kRumbleLog);
  EXPECT_EQ(in.gamepads.rumbleCount(), 42u);
}

TEST(Gamepads, TriggersAreAnalogAndDownFiresOnThePressEdge) {
  InputSystem in;
  PadLog log;
  log.attach(in.gamepads);
  in.handle(InputEvent::padConnected(3, "pad"));
  log.lines.clear();
  Gamepad& p = *in.gamepads.pad(1);
  // 17 buttons and 4 axes; LT and RT sit at buttons 6 and 7, where the SDL trigger mapping below
  // also puts them.
  ASSERT_EQ(p.buttons.size(), 17u);
  ASSERT_EQ(p.axes.size(), 4u);

  // A trigger keeps its analog value; 0.05 is stored but stays below the press point, so nothing
  // is pressed and no down is logged.
  in.handle(InputEvent::padButton(3, PadButtons::LT, 0.05f));  // resting noise
  EXPECT_FLOAT_EQ(p.L2(), 0.05f);
  EXPECT_FALSE(p.buttons[6].pressed);
  in.handle(InputEvent::padButton(3, PadButtons::LT, 0.49f));
  // Down fires only on the press edge: 0.49 crosses the press point and logs, 0.9 continues that
  // press and does not.
  in.handle(InputEvent::padButton(3, PadButtons::LT, 0.9f));  // still the same press
  in.handle(InputEvent::padButton(3, PadButtons::RT, 1.0f));
  EXPECT_TRUE(p.buttons[6].pressed);
  EXPECT_FLOAT_EQ(p.L2(), 0.9f);
  EXPECT_FLOAT_EQ(p.R2(), 1.0f);
  // Dropping to 0 ends the press and 0.3 starts a new one, so the press point lies above 0.05 and
  // at or below 0.3.
  in.handle(InputEvent::padButton(3, PadButtons::LT, 0.0f));
  in.handle(InputEvent::padButton(3, PadButtons::LT, 0.3f));
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"down pad b6 0.49", "down pad b7 1.00", "down pad b6 0.30"}));

  in.handle(InputEvent::padAxis(3, PadAxes::RightX, 0.25f));
  // Axis values are clamped to -1..1, so 1.5 reads as 1.0.
  in.handle(InputEvent::padAxis(3, PadAxes::RightY, 1.5f));  // clamped
  in.handle(InputEvent::padButton(3, PadButtons::DpadLeft, 1));
  EXPECT_FLOAT_EQ(p.rightStick().x, 0.25f);
  EXPECT_FLOAT_EQ(p.rightStick().y, 1.0f);
  EXPECT_TRUE(p.left());
  EXPECT_FALSE(p.right());

  // A pad that reports two axes has two, and no right stick.
  in.handle(InputEvent::padConnected(4, "mini", 2));
  EXPECT_EQ(in.gamepads.pad(2)->axes.size(), 2u);
  EXPECT_EQ(in.gamepads.pad(2)->rightStick().x, 0);
}

// ---- SDL translation tables ----

TEST(SdlInput, ScancodesMapToDomCodes) {
  struct Case {
    SDL_Scancode sc;
    const char* code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, "KeyA"},
      {SDL_SCANCODE_W, "KeyW"},
      {SDL_SCANCODE_Z, "KeyZ"},
      {SDL_SCANCODE_1, "Digit1"},
      {SDL_SCANCODE_9, "Digit9"},
      {SDL_SCANCODE_0, "Digit0"},
      {SDL_SCANCODE_F1, "F1"},
      {SDL_SCANCODE_F11, "F11"},
      {SDL_SCANCODE_F12, "F12"},
      {SDL_SCANCODE_UP, "ArrowUp"},
      {SDL_SCANCODE_LEFT, "ArrowLeft"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
      {SDL_SCANCODE_RSHIFT, "ShiftRight"},
      {SDL_SCANCODE_RCTRL, "ControlRight"},
      {SDL_SCANCODE_LALT, "AltLeft"},
      {SDL_SCANCODE_LGUI, "MetaLeft"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_MINUS, "Minus"},
      {SDL_SCANCODE_EQUALS, "Equal"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
      {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
      {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDL_SCANCODE_COMMA, "Comma"},
      {SDL_SCANCODE_PERIOD, "Period"},
      {SDL_SCANCODE_SLASH, "Slash"},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},
      {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_KP_0, "Numpad0"},
      {SDL_SCANCODE_KP_1, "Numpad1"},
      {SDL_SCANCODE_KP_9, "Numpad9"},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
      {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
  };
  // Scancodes map to DOM code strings naming physical keys, independent of layout.
  for (const Case& c : cases) EXPECT_EQ(sdlScancodeToCode(c.sc), c.code) << "scancode " << c.sc;
  // Unknown, negative and out-of-range scancodes, SDL_NUM_SCANCODES included, give an empty
  // string.
  EXPECT_EQ(sdlScancodeToCode(SDL_SCANCODE_UNKNOWN), "");
  EXPECT_EQ(sdlScancodeToCode(-1), "");
  EXPECT_EQ(sdlScancodeToCode(SDL_NUM_SCANCODES), "");
}

TEST(SdlInput, KeycodesMapToDomKeys) {
  struct Case {
    SDL_Keycode k;
    bool shift, caps;
    const char* key;
  };
  // key follows the produced character: shift and caps lock each flip a letter's case and cancel
  // together, shift on 1 gives !, both enter keys give Enter, and unmapped keys give Unidentified.
  const Case cases[] = {
      {SDLK_w, false, false, "w"},
      {SDLK_w, true, false, "W"},
      {SDLK_w, false, true, "W"},
      {SDLK_w, true, true, "w"},
      {SDLK_1, true, false, "!"},
      {SDLK_BACKQUOTE, false, false, "`"},
      {SDLK_BACKQUOTE, true, false, "~"},
      {SDLK_SPACE, false, false, " "},
      {SDLK_RETURN, false, false, "Enter"},
      {SDLK_KP_ENTER, false, false, "Enter"},
      {SDLK_ESCAPE, false, false, "Escape"},
      {SDLK_BACKSPACE, false, false, "Backspace"},
      {SDLK_UP, false, false, "ArrowUp"},
      {SDLK_LSHIFT, true, false, "Shift"},
      {SDLK_F11, false, false, "F11"},
      {SDLK_KP_7, false, false, "7"},
      {SDLK_VOLUMEUP, false, false, "Unidentified"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sdlKeycodeToKey(c.k, c.shift, c.caps), c.key) << "keycode " << c.k;
}

TEST(SdlInput, ControllerButtonsAndAxesMapToTheStandardLayout) {
  // Buttons map to the standard gamepad order; 6 and 7 are missing because triggers come as SDL
  // axes, and buttons with no standard slot give -1.
  const std::pair<SDL_GameControllerButton, int> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, 0},
      {SDL_CONTROLLER_BUTTON_B, 1},
      {SDL_CONTROLLER_BUTTON_X, 2},
      {SDL_CONTROLLER_BUTTON_Y, 3},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
      {SDL_CONTROLLER_BUTTON_BACK, 8},
      {SDL_CONTROLLER_BUTTON_START, 9},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 12},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 13},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 14},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 15},
      {SDL_CONTROLLER_BUTTON_GUIDE, 16},
      {SDL_CONTROLLER_BUTTON_MISC1, -1},
      {SDL_CONTROLLER_BUTTON_TOUCHPAD, -1},
  };
  for (auto [b, idx] : buttons) EXPECT_EQ(sdlControllerButtonToIndex(b), idx) << "button " << b;

  struct AxisCase {
    SDL_GameControllerAxis axis;
    int raw;
    bool isButton;
    int index;
    float value;
  };
  // Stick axes scale the signed 16-bit raw value to -1..1 with Y positive downwards, e.g. -16384
  // gives -0.5; triggers become analog buttons 6 and 7, 16384 giving 0.5 and a negative raw
  // reading 0.
  const AxisCase axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, false, 0, 1.f},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, false, 0, -1.f},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, false, 1, 1.f},  // pushed down reads positive
      {SDL_CONTROLLER_AXIS_LEFTY, -16384, false, 1, -0.5f},
      {SDL_CONTROLLER_AXIS_RIGHTX, 0, false, 2, 0.f},
      {SDL_CONTROLLER_AXIS_RIGHTY, -32768, false, 3, -1.f},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, true, 6, 0.f},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384, true, 6, 0.5f},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, true, 7, 1.f},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -5, true, 7, 0.f},
  };
  for (const AxisCase& c : axes) {
    PadInputTarget t = sdlControllerAxisToInput(c.axis, c.raw);
    EXPECT_EQ(t.isButton, c.isButton) << "axis " << c.axis << " raw " << c.raw;
    EXPECT_EQ(t.index, c.index) << "axis " << c.axis;
    EXPECT_NEAR(t.value, c.value, 1e-4) << "axis " << c.axis << " raw " << c.raw;
  }
  EXPECT_EQ(sdlControllerAxisToInput(SDL_CONTROLLER_AXIS_MAX, 100).index, -1);
}

TEST(SdlInput, TranslatesKeyTextMouseAndFocusEvents) {
  std::vector<InputEvent> out;
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.scancode = SDL_SCANCODE_W;
  ev.key.keysym.sym = SDLK_w;
  ev.key.keysym.mod = KMOD_LSHIFT | KMOD_RCTRL;
  ev.key.repeat = 1;
  // translateSdlEvent appends to out and returns how many events it added, so each later event
  // lands at the next index.
  ASSERT_EQ(translateSdlEvent(&ev, out), 1);
  const KeyEventInfo& k = out[0].key;
  EXPECT_EQ(out[0].type, T::Key);
  EXPECT_TRUE(k.isDown());
  EXPECT_EQ(k.code, "KeyW");
  // LSHIFT among the modifiers makes key the shifted W, and RCTRL sets ctrl, so either side's
  // modifier counts.
  EXPECT_EQ(k.key, "W");
  EXPECT_TRUE(k.repeat && k.shift && k.ctrl);
  EXPECT_FALSE(k.alt || k.meta);

  ev = {};
  ev.type = SDL_KEYUP;
  ev.key.keysym.scancode = SDL_SCANCODE_GRAVE;
  ev.key.keysym.sym = SDLK_BACKQUOTE;
  ASSERT_EQ(translateSdlEvent(&ev, out), 1);
  EXPECT_TRUE(out[1].key.isUp());
  EXPECT_EQ(out[1].key.code, "Backquote");
  EXPECT_EQ(out[1].key.key, "`");

  ev = {};
  ev.type = SDL_TEXTINPUT;
  // Text input passes through as its UTF-8 bytes, here a two-byte character.
  std::snprintf(ev.text.text, sizeof ev.text.text, "%s", "\xC3\xA9");  // é
  ASSERT_EQ(translateSdlEvent(&ev, out), 1);
  EXPECT_TRUE(out[2].key.isText());
  EXPECT_EQ(out[2].key.text, "\xC3\xA9");

  // A pointer scale of 2 multiplies window coordinates, so 10,7 becomes 20,14; it is reset right
  // after so later events and tests see 1:1.
  setSdlPointerScale(2, 2);
  ev = {};
  ev.type = SDL_MOUSEBUTTONDOWN;
  ev.button.button = SDL_BUTTON_RIGHT;
  ev.button.x = 10;
  ev.button.y = 7;
  ASSERT_EQ(translateSdlEvent(&ev, out), 1);
  setSdlPointerScale(1, 1);
  EXPECT_EQ(out[3].type, T::PointerDown);
  EXPECT_EQ(out[3].pointer.button, 2);
  EXPECT_FLOAT_EQ(out[3].pointer.x, 20);
  EXPECT_FLOAT_EQ(out[3].pointer.y, 14);

  ev = {};
  ev.type = SDL_WINDOWEVENT;
  ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ASSERT_EQ(translateSdlEvent(&ev, out), 1);
  EXPECT_EQ(out[4].type, T::FocusLost);

  ev = {};
  ev.type = SDL_MOUSEWHEEL;
  // Mouse wheel events produce no InputEvent, and the call returns 0.
  EXPECT_EQ(translateSdlEvent(&ev, out), 0);
}

// ---- SDL controllers, end to end ----

void pump(InputSystem& in) {
  // Updates controller state first so changes made since the last pump arrive as events in the
  // poll below, each passed on by feedSdlEvent.
  SDL_GameControllerUpdate();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) feedSdlEvent(in, &ev);
}

TEST(SdlInput, UserMappingsFromEnvironmentAreLoadedAtInit) {
  const std::string file = std::string(KORV_BINARY_DIR) + "/input_test_mappings.txt";
  {
    // Writes a one-line mapping file for a made-up GUID, tagged with the current platform so SDL
    // accepts it.
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Lines of a mapping file only count for the platform they name, as in SDL's own database.
    std::fprintf(f, "03000000aaaa0000bbbb000000000000,File Pad,a:b0,b:b1,leftx:a0,platform:%s,\n",
                 SDL_GetPlatform());
    std::fclose(f);
  }
  // One mapping comes through a file named in the environment and the other directly from the
  // environment, so both paths are checked.
  setenv("SDL_GAMECONTROLLERCONFIG_FILE", file.c_str(), 1);
  setenv("SDL_GAMECONTROLLERCONFIG",
         "03000000cccc0000dddd000000000000,Env Pad,a:b0,b:b1,leftx:a0,lefty:a1,", 1);
  shutdownSdlInput();  // the variables are read when the subsystem starts
  if (!initSdlInput()) GTEST_SKIP() << "no SDL game controller subsystem here";
  for (const char* guid :
       {"03000000aaaa0000bbbb000000000000", "03000000cccc0000dddd000000000000"}) {
    // A non-null mapping for each GUID shows both sources were read; SDL allocates the returned
    // string, so it is released with SDL_free.
    char* m = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    EXPECT_NE(m, nullptr) << guid;
    SDL_free(m);
  }
  // Clears the variables and the file and shuts down so later inits of the subsystem do not read
  // them.
  unsetenv("SDL_GAMECONTROLLERCONFIG_FILE");
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  std::remove(file.c_str());
  shutdownSdlInput();
}

TEST(SdlInput, VirtualControllerHotPlugAndInput) {
  if (!initSdlInput()) GTEST_SKIP() << "no SDL game controller subsystem here";
  InputSystem in;
  PadLog log;
  log.attach(in.gamepads);
  pump(in);  // drop whatever is plugged into this machine from the picture
  const int before = in.gamepads.total();
  if (before > 2) GTEST_SKIP() << "too many real pads attached";

  auto attach = [] {
    // A virtual joystick typed as a game controller with every SDL controller axis and button and
    // no hats, so SDL's controller layer handles it like a real pad.
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                     SDL_CONTROLLER_BUTTON_MAX, 0);
  };
  int dev = attach();
  ASSERT_GE(dev, 0) << SDL_GetError();
  pump(in);
  ASSERT_EQ(in.gamepads.total(), before + 1);
  // The pump picked up the device-added event; the new pad is read as the last of getAll().
  Gamepad* pad = in.gamepads.getAll().back();
  EXPECT_EQ(pad->id, "Virtual Controller");
  EXPECT_EQ(pad->axes.size(), 4u);
  EXPECT_TRUE(pad->standard);

  // The pad keeps SDL's joystick instance id, which turns back into the handle needed to set
  // virtual input.
  SDL_Joystick* js = SDL_JoystickFromInstanceID(pad->instanceId);
  ASSERT_NE(js, nullptr);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);  // full pull
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_Y, 1);
  SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  // One pump delivers all five changes: LEFTY at 32767 reads +1 (down), RIGHTX at -32768 reads -1,
  // and the full trigger gives R2 1 and a pressed RT.
  pump(in);
  EXPECT_FLOAT_EQ(pad->leftStick().y, 1.f);
  EXPECT_FLOAT_EQ(pad->rightStick().x, -1.f);
  EXPECT_FLOAT_EQ(pad->R2(), 1.f);
  EXPECT_TRUE(pad->buttons[PadButtons::RT].pressed);
  EXPECT_TRUE(pad->Y());
  EXPECT_TRUE(pad->right());

  // After detaching and pumping, the slot is freed and the last log line is the disconnect at the
  // pad's slot index, without still.
  SDL_JoystickDetachVirtual(dev);
  pump(in);
  EXPECT_EQ(in.gamepads.total(), before);
  EXPECT_FALSE(pad->connected);
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines.back(), "-Virtual Controller@" + std::to_string(pad->index));
  shutdownSdlInput();
}

}  // namespace
}  // namespace korv
