// The only input file that knows SDL: key code tables, controller button and axis mapping,
// controller hot-plug and the SDL_Event -> InputEvent translation.
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "engine/input/input_system.h"

namespace korv {

namespace {

// Pairs an SDL scancode with its DOM code string; buildCodeTable writes every entry of
// kNamedScancodes into the table after the range-derived entries.
struct ScancodeName {
  SDL_Scancode sc;
  const char* code;
};

// Scancodes whose DOM code is not derived from a range (letters, digits, F keys, keypad digits).
constexpr ScancodeName kNamedScancodes[] = {
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, "Backslash"},  // the ISO key left of Enter has the same DOM code
    {SDL_SCANCODE_SEMICOLON, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_PAUSE, "Pause"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
    {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"},
    {SDL_SCANCODE_KP_COMMA, "NumpadComma"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
    {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
    {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"},
    {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
    {SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"},
    {SDL_SCANCODE_LANG1, "Lang1"},
    {SDL_SCANCODE_LANG2, "Lang2"},
    {SDL_SCANCODE_APPLICATION, "ContextMenu"},
    {SDL_SCANCODE_POWER, "Power"},
    {SDL_SCANCODE_HELP, "Help"},
    {SDL_SCANCODE_MUTE, "AudioVolumeMute"},
    {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
    {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
    {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"},
    {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"},
    {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
    {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"},
    {SDL_SCANCODE_LCTRL, "ControlLeft"},
    {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    {SDL_SCANCODE_LALT, "AltLeft"},
    {SDL_SCANCODE_LGUI, "MetaLeft"},
    {SDL_SCANCODE_RCTRL, "ControlRight"},
    {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_RALT, "AltRight"},
    {SDL_SCANCODE_RGUI, "MetaRight"},
};

using CodeTable = std::array<std::string, SDL_NUM_SCANCODES>;

// Builds an array indexed by scancode. Scancodes that no rule sets keep a default-constructed
// string, and sdlScancodeToCode returns that for them. Letters come from one contiguous range: for
// i = 2, SDL_SCANCODE_A + 2 gets "KeyC".
CodeTable buildCodeTable() {
  CodeTable t;
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = std::string("Key") + char('A' + i);
  // SDL orders the digit row 1..9, 0.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = "Digit" + std::to_string(i + 1);
  // SDL puts 0 after 9 in the digit row, so the loop above covers 1..9 and 0 is set on its own.
  t[SDL_SCANCODE_0] = "Digit0";
  // F1..F12 and F13..F24 are two separate SDL scancode ranges, hence two loops; the second starts
  // at i + 13, so its first entry is "F13".
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = "F" + std::to_string(i + 1);
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = "F" + std::to_string(i + 13);
  // The keypad digits follow the same 1..9-then-0 order as the digit row.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = "Numpad" + std::to_string(i + 1);
  t[SDL_SCANCODE_KP_0] = "Numpad0";
  // Runs last, so a named entry overrides any range-derived one for the same scancode. Duplicate
  // codes are allowed: both BACKSLASH and NONUSHASH become "Backslash".
  for (const auto& n : kNamedScancodes) t[n.sc] = n.code;
  return t;
}

// The table is built once, on the first call, and lives for the rest of the program, so the
// string_views handed out by sdlScancodeToCode stay valid.
const CodeTable& codeTable() {
  static const CodeTable table = buildCodeTable();
  return table;
}

// DOM key names of non-printing keycodes.
const char* namedKey(SDL_Keycode k) {
  // Returns nullptr for any keycode not listed, so sdlKeycodeToKey falls through to its character
  // rules. Keypad operators give their character ("/", "+") rather than a name, unlike their DOM
  // codes.
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
      return "Enter";
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_TAB:
      return "Tab";
    case SDLK_DELETE:
      return "Delete";
    case SDLK_UP:
      return "ArrowUp";
    case SDLK_DOWN:
      return "ArrowDown";
    case SDLK_LEFT:
      return "ArrowLeft";
    case SDLK_RIGHT:
      return "ArrowRight";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return "Shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return "Control";
    case SDLK_LALT:
    case SDLK_RALT:
      return "Alt";
    case SDLK_LGUI:
    case SDLK_RGUI:
      return "Meta";
    case SDLK_CAPSLOCK:
      return "CapsLock";
    case SDLK_NUMLOCKCLEAR:
      return "NumLock";
    case SDLK_SCROLLLOCK:
      return "ScrollLock";
    case SDLK_PAUSE:
      return "Pause";
    case SDLK_PRINTSCREEN:
      return "PrintScreen";
    case SDLK_INSERT:
      return "Insert";
    case SDLK_HOME:
      return "Home";
    case SDLK_END:
      return "End";
    case SDLK_PAGEUP:
      return "PageUp";
    case SDLK_PAGEDOWN:
      return "PageDown";
    case SDLK_APPLICATION:
      return "ContextMenu";
    case SDLK_KP_DIVIDE:
      return "/";
    case SDLK_KP_MULTIPLY:
      return "*";
    case SDLK_KP_MINUS:
      return "-";
    case SDLK_KP_PLUS:
      return "+";
    case SDLK_KP_PERIOD:
      return ".";
    case SDLK_KP_EQUALS:
      return "=";
    case SDLK_KP_COMMA:
      return ",";
    default:
      return nullptr;
  }
}

// US layout shifted characters of the non-letter printable keys.
char shiftedUs(char c) {
  // The two strings are parallel: the character at index i of plain shifts to index i of shifted.
  // For example, '1' is at index 1 and gives '!'. A character not in plain, such as a space, comes
  // back unchanged. Both strings must keep the same length and order.
  static constexpr std::string_view plain = "`1234567890-=[]\\;',./";
  static constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?";
  auto i = plain.find(c);
  return i == std::string_view::npos ? c : shifted[i];
}

// ---- pads ----

struct OpenPad {
  // A null controller marks a raw joystick; removePad, rawPad and rumbleSdlPad all branch on it.
  SDL_GameController* controller = nullptr;  // null for a raw joystick
  SDL_Joystick* joystick = nullptr;
  // The raw button count for a raw joystick, 0 for a controller; translateRawHat uses it to decide
  // whether the d-pad indices are free.
  int rawButtons = 0;
};

// State shared by every function in this file. Pads are keyed by SDL instance id, which later
// events carry in `which`, not by device index.
struct SdlInputState {
  std::unordered_map<SDL_JoystickID, OpenPad> pads;
  // Multipliers applied to each mouse position in pointerEvent.
  float scaleX = 1, scaleY = 1;
  // Makes initSdlInput idempotent and lets shutdownSdlInput quit the subsystem only when it was
  // started.
  bool started = false;
};

// One lazily constructed instance, shared by the translation, hot-plug, rumble and scale
// functions.
SdlInputState& state() {
  static SdlInputState s;
  return s;
}

// SDL axes span -32768..32767, so negatives divide by 32768 and positives by 32767 and both ends
// reach exactly -1 and 1. For example, -32768 gives -1 and 16384 gives about 0.5.
float stickValue(int raw) {
  return raw < 0 ? std::max(-1.f, raw / 32768.f) : std::min(1.f, raw / 32767.f);
}

// Reads vendor and product by device index before anything is opened, so an ignored pad is never
// opened.
bool ignoredDevice(int deviceIndex) {
  return sdlPadIgnored(SDL_JoystickGetDeviceVendor(deviceIndex),
                       SDL_JoystickGetDeviceProduct(deviceIndex));
}

// Order matters here: ignore check, open, duplicate check by instance id, record, then the
// connected event followed by the pad's current state. That way handlers see the pad before any of
// its inputs.
void addControllerPad(int deviceIndex, std::vector<InputEvent>& out) {
  if (ignoredDevice(deviceIndex)) return;
  SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
  if (!gc) return;
  SDL_Joystick* js = SDL_GameControllerGetJoystick(gc);
  SDL_JoystickID id = SDL_JoystickInstanceID(js);
  auto& pads = state().pads;
  if (pads.count(id)) {  // already open: SDL counts opens, so drop this one
    SDL_GameControllerClose(gc);
    return;
  }
  // Controllers keep rawButtons at 0; only raw joysticks use it.
  pads[id] = {gc, js, 0};
  const char* name = SDL_GameControllerName(gc);
  const bool right = SDL_GameControllerHasAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX) ||
                     SDL_GameControllerHasAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY);
  const bool left = SDL_GameControllerHasAxis(gc, SDL_CONTROLLER_AXIS_LEFTX) ||
                    SDL_GameControllerHasAxis(gc, SDL_CONTROLLER_AXIS_LEFTY);
  // The axis count is 4 when either right-stick axis exists, 2 with only a left stick, and 0
  // otherwise. A pad with LEFTX, LEFTY and RIGHTX reports 4.
  out.push_back(InputEvent::padConnected(id, name ? name : "Gamepad", right ? 4 : left ? 2 : 0));
  // What is already held or deflected when the pad arrives.
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
    // Buttons without a standard index (-1) are skipped.
    int idx = sdlControllerButtonToIndex(b);
    if (idx >= 0 && SDL_GameControllerGetButton(gc, SDL_GameControllerButton(b)))
      out.push_back(InputEvent::padButton(id, idx, 1));
  }
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
    PadInputTarget t =
        sdlControllerAxisToInput(a, SDL_GameControllerGetAxis(gc, SDL_GameControllerAxis(a)));
    // Axes at rest and unknown axes give no event, so only held deflections are reported. Triggers
    // come out as button events.
    if (t.index < 0 || t.value == 0) continue;
    out.push_back(t.isButton ? InputEvent::padButton(id, t.index, t.value)
                             : InputEvent::padAxis(id, t.index, t.value));
  }
}

// SDL also reports a mapped controller as a joystick. Skipping it here leaves each device opened
// once, through addControllerPad.
void addRawJoystick(int deviceIndex, std::vector<InputEvent>& out) {
  if (SDL_IsGameController(deviceIndex)) return;  // its controller event handles it
  if (ignoredDevice(deviceIndex)) return;
  SDL_Joystick* js = SDL_JoystickOpen(deviceIndex);
  if (!js) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(js);
  auto& pads = state().pads;
  if (pads.count(id)) {
    SDL_JoystickClose(js);
    return;
  }
  // A negative count from SDL becomes 0.
  const int buttons = std::max(0, SDL_JoystickNumButtons(js));
  pads[id] = {nullptr, js, buttons};
  const char* name = SDL_JoystickName(js);
  // Raw pads report SDL's own axis count. The button count is raised to at least the standard
  // count so the hat's d-pad indices exist, and standard = false marks raw numbering.
  InputEvent e = InputEvent::padConnected(id, name ? name : "Joystick", SDL_JoystickNumAxes(js));
  e.buttonCount = std::max(buttons, int(PadButtons::kStandardCount));
  e.standard = false;
  out.push_back(std::move(e));
}

// Unknown ids emit nothing, so a pad that was ignored or already removed produces no disconnect.
// Each pad closes the handle it was opened with.
void removePad(SDL_JoystickID id, std::vector<InputEvent>& out) {
  auto& pads = state().pads;
  auto it = pads.find(id);
  if (it == pads.end()) return;
  if (it->second.controller)
    SDL_GameControllerClose(it->second.controller);
  else
    SDL_JoystickClose(it->second.joystick);
  pads.erase(it);
  out.push_back(InputEvent::padDisconnected(id));
}

// Raw joystick input; events of joysticks opened as controllers are left to the controller path.
const OpenPad* rawPad(SDL_JoystickID id) {
  // Null both for unknown ids and for pads opened as controllers.
  auto it = state().pads.find(id);
  return it != state().pads.end() && !it->second.controller ? &it->second : nullptr;
}

void translateRawHat(const SDL_JoyHatEvent& h, std::vector<InputEvent>& out) {
  const OpenPad* p = rawPad(h.which);
  // Hat 0 acts as the d-pad, where the raw buttons leave 12..15 free.
  if (!p || h.hat != 0 || p->rawButtons > PadButtons::DpadUp) return;
  // All four directions are sent on every hat event, so moving from up-left to up releases left
  // explicitly.
  out.push_back(InputEvent::padButton(h.which, PadButtons::DpadUp, (h.value & SDL_HAT_UP) ? 1 : 0));
  out.push_back(
      InputEvent::padButton(h.which, PadButtons::DpadDown, (h.value & SDL_HAT_DOWN) ? 1 : 0));
  out.push_back(
      InputEvent::padButton(h.which, PadButtons::DpadLeft, (h.value & SDL_HAT_LEFT) ? 1 : 0));
  out.push_back(
      InputEvent::padButton(h.which, PadButtons::DpadRight, (h.value & SDL_HAT_RIGHT) ? 1 : 0));
}

// Builds the event as a key-down and switches it to Up for releases, so both carry the same code,
// key and modifier flags. Caps lock comes from the modifier state, not a tracked toggle.
InputEvent keyEvent(const SDL_KeyboardEvent& k) {
  const Uint16 mod = k.keysym.mod;
  const bool shift = mod & KMOD_SHIFT;
  InputEvent e =
      InputEvent::keyDown(std::string(sdlScancodeToCode(k.keysym.scancode)),
                          sdlKeycodeToKey(k.keysym.sym, shift, mod & KMOD_CAPS), k.repeat != 0);
  if (k.type == SDL_KEYUP) e.key.kind = KeyEventInfo::Kind::Up;
  e.key.shift = shift;
  e.key.ctrl = mod & KMOD_CTRL;
  e.key.alt = mod & KMOD_ALT;
  e.key.meta = mod & KMOD_GUI;
  return e;
}

// SDL buttons 1 left, 2 middle, 3 right, 4/5 extra -> 0 primary, 1 middle, 2 secondary, 3, 4.
int pointerButton(Uint8 b) {
  // Middle and right swap places to match DOM order. Anything past 3 shifts down by one: SDL 4
  // gives 3 and 5 gives 4.
  return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 2 : b == SDL_BUTTON_MIDDLE ? 1 : b - 1;
}

// SDL captures the mouse while a button is held, so a release can land outside the window.
bool outsideWindow(Uint32 windowId, int x, int y) {
  // An unknown window id counts as inside. The test uses window coordinates against the window
  // size, before pointer scaling.
  SDL_Window* w = SDL_GetWindowFromID(windowId);
  if (!w) return false;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  return x < 0 || y < 0 || x >= ww || y >= wh;
}

InputEvent pointerEvent(InputEvent::Type t, int x, int y, int button) {
  // With a scale of 2, a window x of 100 becomes 200.
  return InputEvent::pointerEvent(t, x * state().scaleX, y * state().scaleY, button);
}

}  // namespace

// Out-of-range scancodes give an empty view; in-range ones view the static table.
std::string_view sdlScancodeToCode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return {};
  return codeTable()[scancode];
}

// Named keys are checked first, then keypad digits, F1..F12, and printable ASCII 32..126; anything
// else is "Unidentified". Letters are uppercase when exactly one of shift and caps lock is on, so
// shift with caps lock on 'a' gives "a". Other characters shift only with shift, so caps lock
// leaves digits alone.
std::string sdlKeycodeToKey(int keycode, bool shift, bool capsLock) {
  if (const char* n = namedKey(keycode)) return n;
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9)
    return std::string(1, char('1' + keycode - SDLK_KP_1));
  if (keycode == SDLK_KP_0) return "0";
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return "F" + std::to_string(keycode - SDLK_F1 + 1);
  if (keycode >= 32 && keycode < 127) {
    char c = char(keycode);
    if (c >= 'a' && c <= 'z') return std::string(1, shift != capsLock ? char(c - 'a' + 'A') : c);
    return std::string(1, shift ? shiftedUs(c) : c);
  }
  return "Unidentified";
}

// Each listed SDL button maps to its own standard index; callers skip the -1 result.
int sdlControllerButtonToIndex(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButtons::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButtons::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButtons::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButtons::Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButtons::LB;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButtons::RB;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButtons::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButtons::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButtons::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButtons::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButtons::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButtons::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButtons::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButtons::DpadRight;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return PadButtons::Guide;
    default:
      return -1;  // share, paddles, touchpad: not in the standard layout
  }
}

// Sticks keep SDL's signed range via stickValue. Triggers become the LT and RT buttons with raw /
// 32767 clamped to 0..1, so 16384 gives about 0.5 and negatives give 0. An unknown axis returns
// the default, index -1.
PadInputTarget sdlControllerAxisToInput(int axis, int raw) {
  switch (axis) {
    // SDL's controller sticks already read positive down and right.
    case SDL_CONTROLLER_AXIS_LEFTX:
      return {false, PadAxes::LeftX, stickValue(raw)};
    case SDL_CONTROLLER_AXIS_LEFTY:
      return {false, PadAxes::LeftY, stickValue(raw)};
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return {false, PadAxes::RightX, stickValue(raw)};
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return {false, PadAxes::RightY, stickValue(raw)};
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return {true, PadButtons::LT, std::clamp(raw / 32767.f, 0.f, 1.f)};
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return {true, PadButtons::RT, std::clamp(raw / 32767.f, 0.f, 1.f)};
    default:
      return {};
  }
}

// On failure the error is logged and started stays false, so a later call tries again.
bool initSdlInput() {
  if (state().started) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    SDL_Log("input: game controllers unavailable: %s", SDL_GetError());
    return false;
  }
  state().started = true;
  return true;
}

// Each pad goes through removePad so its handle is closed; the resulting disconnect events are
// discarded.
void shutdownSdlInput() {
  std::vector<InputEvent> ignored;
  while (!state().pads.empty()) removePad(state().pads.begin()->first, ignored);
  if (state().started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  state().started = false;
}

namespace {

// Controller and joystick events: hot-plug, buttons, axes, hats.
void translatePadEvent(const SDL_Event& ev, std::vector<InputEvent>& out) {
  // Unlisted event types fall to default and add nothing, so translateSdlEvent returns 0 for them.
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      addControllerPad(ev.cdevice.which, out);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:  // same instance id field for both
      removePad(ev.cdevice.which, out);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      int idx = sdlControllerButtonToIndex(ev.cbutton.button);
      // Buttons outside the standard layout are dropped; the pressed state becomes 1 or 0.
      if (idx >= 0)
        out.push_back(
            InputEvent::padButton(ev.cbutton.which, idx, ev.cbutton.state == SDL_PRESSED ? 1 : 0));
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      PadInputTarget t = sdlControllerAxisToInput(ev.caxis.axis, ev.caxis.value);
      // Trigger motion arrives as a button event carrying an analogue 0..1 value.
      if (t.index >= 0)
        out.push_back(t.isButton ? InputEvent::padButton(ev.caxis.which, t.index, t.value)
                                 : InputEvent::padAxis(ev.caxis.which, t.index, t.value));
      break;
    }
    case SDL_JOYDEVICEADDED:
      addRawJoystick(ev.jdevice.which, out);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // Raw button numbers pass through unchanged. Events from the joystick behind a controller
      // are ignored because the controller events already report that input.
      if (rawPad(ev.jbutton.which))
        out.push_back(InputEvent::padButton(ev.jbutton.which, ev.jbutton.button,
                                            ev.jbutton.state == SDL_PRESSED ? 1 : 0));
      break;
    case SDL_JOYAXISMOTION:
      if (rawPad(ev.jaxis.which))
        out.push_back(
            InputEvent::padAxis(ev.jaxis.which, ev.jaxis.axis, stickValue(ev.jaxis.value)));
      break;
    case SDL_JOYHATMOTION:
      translateRawHat(ev.jhat, out);
      break;
    default:
      break;
  }
}
}  // namespace

namespace {

// "0xVVVV/0xPPPP" pairs separated by commas; true when one matches.
bool listedDevice(const char* list, int vendor, int product) {
  // A null list matches nothing. Each comma-separated piece must parse both hex numbers, and
  // leading spaces are allowed. For example, " 0x1234/0x5678" matches vendor 0x1234, product
  // 0x5678, while a malformed piece is skipped.
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string pair(rest.substr(0, comma));
    // The last piece has no comma after it, so rest is emptied to end the loop.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    unsigned v = 0, p = 0;
    if (std::sscanf(pair.c_str(), " 0x%x/0x%x", &v, &p) == 2 && int(v) == vendor &&
        int(p) == product)
      return true;
  }
  return false;
}

}  // namespace

// A set, non-empty except list takes precedence: any device not named in it is ignored. Otherwise
// only the devices named in the ignore list are ignored.
bool sdlPadIgnored(int vendor, int product) {
  if (const char* except = SDL_GetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT);
      except && *except)
    return !listedDevice(except, vendor, product);
  return listedDevice(SDL_GetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES), vendor, product);
}

bool rumbleSdlPad(int instanceId, float low, float high, int ms) {
  auto it = state().pads.find(instanceId);
  if (it == state().pads.end()) return false;
  auto motor = [](float v) { return Uint16(std::clamp(v, 0.f, 1.f) * 0xFFFF); };
  const Uint32 duration = Uint32(std::max(0, ms));
  if (it->second.controller)
    return SDL_GameControllerRumble(it->second.controller, motor(low), motor(high), duration) == 0;
  return SDL_JoystickRumble(it->second.joystick, motor(low), motor(high), duration) == 0;
}

// Applies to every later pointer event; events already translated keep their values.
void setSdlPointerScale(float sx, float sy) {
  state().scaleX = sx;
  state().scaleY = sy;
}

// Returns the number of events appended by comparing sizes before and after, so events already in
// `out` are kept. Keyboard, text, mouse and window events are handled here; everything else goes
// to translatePadEvent.
int translateSdlEvent(const void* sdlEvent, std::vector<InputEvent>& out) {
  const SDL_Event& ev = *static_cast<const SDL_Event*>(sdlEvent);
  const size_t before = out.size();
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.push_back(keyEvent(ev.key));
      break;
    case SDL_TEXTINPUT:
      out.push_back(InputEvent::textInput(ev.text.text));
      break;
    case SDL_MOUSEMOTION:
      out.push_back(pointerEvent(InputEvent::Type::PointerMove, ev.motion.x, ev.motion.y, 0));
      break;
    case SDL_MOUSEBUTTONDOWN:
      out.push_back(pointerEvent(InputEvent::Type::PointerDown, ev.button.x, ev.button.y,
                                 pointerButton(ev.button.button)));
      break;
    case SDL_MOUSEBUTTONUP:
      out.push_back(pointerEvent(InputEvent::Type::PointerUp, ev.button.x, ev.button.y,
                                 pointerButton(ev.button.button)));
      // Only a release is checked, since mouse capture is what lets it land outside the window.
      out.back().outside = outsideWindow(ev.button.windowID, ev.button.x, ev.button.y);
      break;
    case SDL_WINDOWEVENT:
      // Of the window events, only focus loss is reported.
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back(InputEvent::focusLost());
      break;
    default:
      translatePadEvent(ev, out);
      break;
  }
  return int(out.size() - before);
}

// Uses a fresh vector for each SDL event and hands the events to the input system in translation
// order.
void feedSdlEvent(InputSystem& input, const void* sdlEvent) {
  std::vector<InputEvent> events;
  translateSdlEvent(sdlEvent, events);
  for (const InputEvent& e : events) input.handle(e);
}

}  // namespace korv
