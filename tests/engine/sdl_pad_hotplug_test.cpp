// A gamepad unplugged and plugged in again, through the real SDL platform: SDL's virtual
// joystick stands in for the pad, its dummy video driver for the display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/platform/platform.h"

namespace korv {
namespace {

/// The last rumble a virtual pad was asked for.
struct Felt {
  Uint16 low = 0, high = 0;
  int calls = 0;
};
Felt g_felt;

/// Attaches a virtual dual-stick game controller; returns its device index.
int plugIn(Uint16 vendor = 0, Uint16 product = 0) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = "Test Pad";
  desc.Rumble = [](void*, Uint16 low, Uint16 high) {
    g_felt = {low, high, g_felt.calls + 1};
    return 0;
  };
  return SDL_JoystickAttachVirtualEx(&desc);
}

/// Polls the platform a few times (SDL delivers hot-plug events on a later pump) into `input`.
std::vector<InputEvent> pump(Platform& platform, InputSystem& input) {
  std::vector<InputEvent> all;
  for (int i = 0; i < 5; ++i) {
    std::vector<InputEvent> events;
    PlatformEvents pe;
    platform.pollEvents(events, pe);
    for (const InputEvent& e : events) input.handle(e);
    all.insert(all.end(), events.begin(), events.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return all;
}

int countOf(const std::vector<InputEvent>& events, InputEvent::Type type) {
  int n = 0;
  for (const InputEvent& e : events) n += e.type == type;
  return n;
}

TEST(SdlPadHotplug, UnpluggedAndPluggedInAgainThePadWorks) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The dummy window never has focus, and SDL drops pad input of unfocused programs.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  std::string error;
  auto platform = createSdlPlatform({}, error);
  ASSERT_NE(platform, nullptr) << error;
  InputSystem input;

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first plug" : "plugged in again");
    const int index = plugIn();
    ASSERT_GE(index, 0) << SDL_GetError();
    auto events = pump(*platform, input);
    ASSERT_EQ(countOf(events, InputEvent::Type::PadConnected), 1);
    ASSERT_EQ(input.gamepads.total(), 1);
    Gamepad* pad = input.gamepads.pad(1);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->axes.size(), 4u);

    SDL_Joystick* js = SDL_JoystickOpen(index);
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump(*platform, input);
    EXPECT_TRUE(pad->A());
    EXPECT_GT(pad->axis(0), 0.9f);

    // Unplugged with A held and the stick pushed: nothing stays held.
    SDL_JoystickClose(js);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    events = pump(*platform, input);
    EXPECT_EQ(countOf(events, InputEvent::Type::PadDisconnected), 1);
    EXPECT_EQ(input.gamepads.total(), 0);
    EXPECT_EQ(input.gamepads.pad(1), nullptr);
  }
  platform.reset();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
}

// Steam lists the physical pads it also offers as its own virtual pad; those are left alone,
// as a game controller or as a raw joystick, so one pad is not played twice.
TEST(SdlPadHotplug, PadsOnSdlsIgnoreListAreLeftAloneAndTheOthersRumble) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  setenv("SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x28de/0x1102, 0x045e/0x028e", 1);
  std::string error;
  auto platform = createSdlPlatform({}, error);
  ASSERT_NE(platform, nullptr) << error;
  InputSystem input;

  struct Case {
    Uint16 vendor, product;
    bool used;
  };
  const Case cases[] = {{0x045e, 0x028e, false}, {0x28de, 0x1102, false}, {0x045e, 0x02ea, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    const int index = plugIn(c.vendor, c.product);
    ASSERT_GE(index, 0) << SDL_GetError();
    auto events = pump(*platform, input);
    EXPECT_EQ(countOf(events, InputEvent::Type::PadConnected), c.used ? 1 : 0);
    EXPECT_EQ(input.gamepads.total(), c.used ? 1 : 0);
    if (Gamepad* pad = input.gamepads.pad(1)) {
      g_felt = {};
      EXPECT_TRUE(platform->rumble(pad->instanceId, 0.5f, 1.f, 100));
      SDL_JoystickUpdate();
      EXPECT_EQ(g_felt.calls, 1);
      EXPECT_EQ(g_felt.low, 0x7FFF);
      EXPECT_EQ(g_felt.high, 0xFFFF);
      EXPECT_FALSE(platform->rumble(pad->instanceId + 100, 1, 1, 100)) << "no such pad";
    }
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump(*platform, input);
  }
  platform.reset();
  unsetenv("SDL_GAMECONTROLLER_IGNORE_DEVICES");
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
}

}  // namespace
}  // namespace korv
