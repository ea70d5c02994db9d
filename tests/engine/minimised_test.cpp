// A window minimised for an hour of wall time and then restored: nothing advances while it is
// away, the hour is not one long frame, and input that happened meanwhile is not lost.
#include <gtest/gtest.h>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"

namespace korv {
namespace {

/// A window whose clock and minimised state the test sets; idling lets the wall time pass.
struct WindowStub : Platform {
  double now = 0;
  bool minimized = false;
  std::vector<InputEvent> pending;
  // Queued events are handed over once and then cleared, so each one reaches exactly one frame.
  void pollEvents(std::vector<InputEvent>& out, PlatformEvents&) override {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
  }
  int viewWidth() const override { return 640; }
  int viewHeight() const override { return 360; }
  void setFullscreen(bool) override {}
  bool isFullscreen() const override { return false; }
  bool isMinimized() const override { return minimized; }
  // Idling advances the stub clock by the requested milliseconds, so the minimised loop below ends
  // only if runFrame idles while minimised.
  void idle(double ms) override { now += ms; }
  double nowMs() const override { return now; }
};

struct Counter : Scene {
  Counter() : Scene("counter") {}
  int updates = 0;
  double time = 0, longestDelta = 0;
  void update(double timeMs, double deltaMs) override {
    ++updates;
    time = timeMs;
    longestDelta = std::max(longestDelta, deltaMs);
  }
};

TEST(MinimisedWindow, AnHourAwayIsNoFrameAndLosesNoInput) {
  WindowStub window;
  auto audio = AudioEngine::createHeadless();
  FontLibrary fonts;
  Random random(1);
  Game game(GameConfig{.drawEveryTick = false}, window, *audio, fonts, random);
  // The raw pointer is kept after the scene manager takes ownership, so the test can still read
  // the counts.
  auto* counter = new Counter;
  game.scenes().add(std::unique_ptr<Scene>(counter));
  game.scenes().start("counter");
  // Each frame moves the clock by 1000/60, about 16.67 ms, before running, so 60 frames span one
  // second.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      window.now += 1000.0 / 60;
      ASSERT_TRUE(game.runFrame());
    }
  };
  frames(60);
  // The key is pressed before minimising so that a release queued while away can be checked.
  window.pending.push_back(InputEvent::keyDown("KeyW", "w"));
  frames(1);
  ASSERT_TRUE(game.input().keyboard.isDown("KeyW"));
  const int updatesBefore = counter->updates;
  const double timeBefore = counter->time;

  window.minimized = true;
  int loops = 0;
  while (window.now < 3600.0 * 1000) {
    // The release is queued on the hundredth minimised loop, well before the hour ends.
    if (loops == 100) window.pending.push_back(InputEvent::keyUp("KeyW", "w"));
    ASSERT_TRUE(game.runFrame());
    ++loops;
  }
  EXPECT_EQ(counter->updates, updatesBefore) << "nothing advanced while minimised";
  EXPECT_EQ(counter->time, timeBefore);
  // 3600000 / 50 + 1 = 72001 loops at most, so each minimised runFrame must wait about 50 ms on
  // average.
  EXPECT_LE(loops, 3600 * 1000 / 50 + 1) << "the loop idles instead of spinning";
  EXPECT_FALSE(game.input().keyboard.isDown("KeyW")) << "a release while away is not lost";

  window.minimized = false;
  // The longest delta is reset so only the frames after restoring are measured.
  counter->longestDelta = 0;
  frames(60);
  EXPECT_EQ(counter->updates, updatesBefore + 60);
  EXPECT_LT(counter->longestDelta, 20) << "the hour away is not one long frame";
  // Sixty frames of 16.67 ms add about 1000 ms, so the hour is dropped from scene time rather than
  // added.
  EXPECT_NEAR(counter->time, timeBefore + 1000, 1);
}

}  // namespace
}  // namespace korv
