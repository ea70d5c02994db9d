// The SDL side of input, kept behind an SDL-free header: turns SDL events into InputEvents and
// opens and closes game controllers as they come and go.
//
// Controller mappings: SDL's built-in database serves. When SDL's game controller subsystem
// starts, SDL itself reads the user's extra mappings from the SDL_GAMECONTROLLERCONFIG
// environment variable (mapping lines) and from the file named by SDL_GAMECONTROLLERCONFIG_FILE,
// so initSdlInput() only has to start the subsystem (checked by the input tests).
//
// Use: call initSdlInput() once after SDL_Init; pass every polled event to feedSdlEvent() (or
// translateSdlEvent() to get the events without handling them). Pads already plugged in at start
// arrive as "device added" events on the first polls.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_event.h"

namespace korv {

class InputSystem;

/// Starts SDL's game controller (and joystick) subsystem. Safe to call more than once. Returns
/// false when it cannot start; keyboard and mouse work regardless.
bool initSdlInput();
/// Closes every opened pad and stops the subsystem.
void shutdownSdlInput();

/// Appends the InputEvents for one SDL event (`sdlEvent` is a `const SDL_Event*`) to `out` and
/// returns how many were added (0 for events input does not care about). Opens a controller
/// on its "added" event (then also reports the buttons and axes it already holds) and closes it
/// on "removed". Joysticks SDL has no controller mapping for are opened too, with their raw
/// button and axis numbers (not the standard layout) and their first hat on buttons 12..15.
int translateSdlEvent(const void* sdlEvent, std::vector<InputEvent>& out);
/// translateSdlEvent, then input.handle() for each event.
void feedSdlEvent(InputSystem& input, const void* sdlEvent);

/// Runs an open pad's rumble motors (0..1 each) for `ms`; false when it has none.
bool rumbleSdlPad(int instanceId, float low, float high, int ms);
/// SDL's lists of pads to leave alone (SDL_GAMECONTROLLER_IGNORE_DEVICES and its _EXCEPT
/// form, hints or environment variables of "0xVVVV/0xPPPP" pairs): Steam names the physical
/// pads it also offers as a virtual one, so each pad is used once.
bool sdlPadIgnored(int vendor, int product);

/// View pixels per window coordinate for mouse positions (default 1, 1).
void setSdlPointerScale(float sx, float sy);

// The translation tables, exposed for tests. Arguments are SDL enum values as ints.

/// DOM `code` of an SDL scancode ("KeyA", "Digit1", "Backquote", "NumpadEnter"); "" if none.
std::string_view sdlScancodeToCode(int scancode);
/// DOM `key` of an SDL keycode: the character on a US layout ("a", "A" with shift or caps lock,
/// "!" for shift+1, " " for space) or a name ("Enter", "Shift", "ArrowUp"); "Unidentified".
std::string sdlKeycodeToKey(int keycode, bool shift, bool capsLock);
/// Standard-layout button index of an SDL_GameControllerButton; -1 when the layout has none.
int sdlControllerButtonToIndex(int sdlButton);

/// Where an SDL controller axis lands: a stick axis (-1..1, y down) or a trigger button (0..1).
struct PadInputTarget {
  bool isButton = false;
  int index = -1;  ///< axis or button index; -1 for an unknown axis
  float value = 0;
};
PadInputTarget sdlControllerAxisToInput(int sdlAxis, int raw);

}  // namespace korv
