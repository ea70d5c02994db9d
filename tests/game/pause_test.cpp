// The pause menu: Esc and the Start latch, the volume slider's steps, slide and drag, focus and
// activation, fullscreen relabelling and QUIT to the title without a recorded run.
#include "engine/display/container.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/physics/arcade.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/play_fixture.h"
#include "game/scenes/game_state.h"
#include "game/scenes/globals.h"

using namespace korv;

namespace {

// One 60 fps frame in milliseconds; frames() passes it to game.tick unless another ms value is
// given.
constexpr double kFrame = 1000.0 / 60;

struct PauseTest : test::PlayFixture {
  // Audio and a volume of 0.5 are set before PlayFixture::SetUp creates the play scene, so the
  // pause slider starts at the middle and steps can show in both directions.
  void SetUp() override {
    attachAudio(game, nullptr);
    attachMusic();
    Sound.setMuted(false);
    Sound.setMasterVolume(0.5);
    PlayFixture::SetUp();
  }
  // Resets the music director and the mute so the next test starts with them cleared.
  void TearDown() override {
    musicDirector() = MusicDirector{};
    Sound.setMuted(false);
  }
  // Queues a full press without ticking; callers run the frames themselves.
  void key(const char* code) {
    inject(InputEvent::keyDown(code));
    inject(InputEvent::keyUp(code));
  }
  void frames(int n, double ms = kFrame) {
    for (int i = 0; i < n; ++i) game.tick(ms);
  }
  // One frame after Escape is enough to pause; the helper stops the test if it did not pause.
  void openMenu() {
    key("Escape");
    frames(1);
    ASSERT_TRUE(play->isPaused);
  }
};

TEST_F(PauseTest, EscAndAHeldStartEachToggleOnce) {
  key("Escape");
  frames(1);
  EXPECT_TRUE(play->isPaused);
  EXPECT_TRUE(play->pauseRoot->visible);
  EXPECT_TRUE(play->physics().isPaused());
  // While paused, elapsedMs does not change over 10 frames.
  const double elapsed = play->elapsedMs;
  frames(10);
  EXPECT_DOUBLE_EQ(play->elapsedMs, elapsed) << "run time stands still";
  key("Escape");
  frames(1);
  EXPECT_FALSE(play->isPaused);
  EXPECT_FALSE(play->physics().isPaused());

  // Start held for 10 frames toggles the pause only once; it has to be released before it counts
  // again.
  inject(InputEvent::padConnected(1, "pad", 4));
  inject(InputEvent::padButton(1, PadButtons::Start, 1));
  frames(10);
  EXPECT_TRUE(play->isPaused) << "a held Start toggles once";
  inject(InputEvent::padButton(1, PadButtons::Start, 0));
  frames(1);
  EXPECT_TRUE(play->isPaused);
  inject(InputEvent::padButton(1, PadButtons::Start, 1));
  frames(1);
  EXPECT_FALSE(play->isPaused) << "released and pressed again: unpaused";

  // After game over, setPaused(true) is refused.
  play->triggerGameOver();
  play->setPaused(true);
  EXPECT_FALSE(play->isPaused) << "no pause once the run is over";
}

TEST_F(PauseTest, VolumeStepsAndSlidesWithKeysPadAndStick) {
  struct Case {
    const char* name;
    std::function<void()> press, release;
    int heldFrames;
    double expect;
  };
  // Sends a button value for pad 1, which is connected just below.
  auto padButton = [this](int b, float v) { inject(InputEvent::padButton(1, b, v)); };
  inject(InputEvent::padConnected(1, "pad", 4));
  // A step is 0.05 and a held control then slides 0.65 a second; hold D for 36 frames gives 0.5 +
  // 0.05 + 0.39 = 0.94, and the stick at half slides 0.325 a second with no step.
  const Case cases[] = {
      // One step plus one frame of slide.
      {"tap right", [&] { inject(InputEvent::keyDown("ArrowRight")); },
       [&] { inject(InputEvent::keyUp("ArrowRight")); }, 1, 0.5 + 0.05 + 0.65 / 60},
      {"tap A key", [&] { inject(InputEvent::keyDown("KeyA")); },
       [&] { inject(InputEvent::keyUp("KeyA")); }, 1, 0.5 - 0.05 - 0.65 / 60},
      {"hold D 0.6 s", [&] { inject(InputEvent::keyDown("KeyD")); },
       [&] { inject(InputEvent::keyUp("KeyD")); }, 36, 0.5 + 0.05 + 0.65 * 0.6},
      {"hold right 0.72 s", [&] { inject(InputEvent::keyDown("ArrowRight")); },
       [&] { inject(InputEvent::keyUp("ArrowRight")); }, 43, 1.0},
      {"d-pad left held 0.5 s", [&] { padButton(PadButtons::DpadLeft, 1); },
       [&] { padButton(PadButtons::DpadLeft, 0); }, 30, 0.5 - 0.05 - 0.65 * 0.5},
      {"stick half right 1 s", [&] { inject(InputEvent::padAxis(1, PadAxes::LeftX, 0.5f)); },
       [&] { inject(InputEvent::padAxis(1, PadAxes::LeftX, 0)); }, 60, 0.5 + 0.325},
  };
  // Each case starts from 0.5 with the menu freshly opened and closes it with Escape afterwards.
  for (const Case& c : cases) {
    Sound.setMasterVolume(0.5);
    openMenu();
    c.press();
    frames(c.heldFrames);
    c.release();
    frames(1);
    EXPECT_NEAR(Sound.getMasterVolume(), c.expect, 0.002) << c.name;
    key("Escape");
    frames(1);
  }
  // 41 frames is 0.683 s: 0.5 + 0.05 + 0.65 × 0.683 ≈ 0.994, which is below 1 and shows as "99%".
  Sound.setMasterVolume(0.5);
  openMenu();
  inject(InputEvent::keyDown("ArrowRight"));
  frames(41);  // 0.68 s
  EXPECT_LT(Sound.getMasterVolume(), 1.0f) << "not quite there at 0.68 s";
  EXPECT_EQ(play->pauseVolPct->text(), "99%");
}

TEST_F(PauseTest, DragPinsAtTheEndsAndAnyReleaseEndsIt) {
  openMenu();
  const float y = play->_volTrackY;
  const float left = play->_volTrackLeft;
  // The track is 220 px wide, so 55 px in is 0.25, and a press on it starts a drag.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, left + 55, y));
  frames(1);
  EXPECT_NEAR(Sound.getMasterVolume(), 0.25, 1e-4);
  EXPECT_TRUE(play->_volDragging);
  // While dragging, y is ignored and x past the right end pins the volume at 1, with the knob at
  // left + 220.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerMove, left + 900, y + 200));
  frames(1);
  EXPECT_FLOAT_EQ(Sound.getMasterVolume(), 1);
  EXPECT_FLOAT_EQ(play->pauseVolKnob->x, left + 220);
  // Left of the track pins the volume at 0; the fill stays 2 px wide and does not vanish.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerMove, -50, y));
  frames(1);
  EXPECT_FLOAT_EQ(Sound.getMasterVolume(), 0);
  EXPECT_EQ(play->pauseVolPct->text(), "0%");
  EXPECT_FLOAT_EQ(play->pauseVolFill->width * play->pauseVolFill->scaleX, 2) << "a sliver at 0";

  // Released outside the window: the drag is over.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerUp, -50, y));
  frames(1);
  EXPECT_FALSE(play->_volDragging);
  // After the release, a move over the middle of the track leaves the volume at 0.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerMove, left + 110, y));
  frames(1);
  EXPECT_FLOAT_EQ(Sound.getMasterVolume(), 0);

  // Raising it while muted makes the game audible again.
  Sound.setMuted(true);
  // A zero nudge while muted leaves the mute on; the ArrowRight below raises the volume and
  // unmutes.
  play->nudgePauseVolume(0);
  EXPECT_TRUE(Sound.isMuted()) << "no change, no unmute";
  key("ArrowRight");
  frames(1);
  EXPECT_GT(Sound.getMasterVolume(), 0);
  EXPECT_FALSE(Sound.isMuted());
}

TEST_F(PauseTest, FocusWrapsAndOnlyFullscreenAndQuitActivate) {
  openMenu();
  // Rows are 0 volume, 1 fullscreen and 2 QUIT; the menu opens on volume.
  EXPECT_EQ(play->pauseFocus, 0);
  key("Enter");  // the volume row has no activation, and the press is spent
  frames(1);
  // Up from row 0 wraps to row 2.
  key("ArrowUp");
  frames(1);
  EXPECT_EQ(play->pauseFocus, 2) << "wraps";
  EXPECT_TRUE(play->isPaused) << "the Enter pressed on the volume row does not quit";
  key("KeyW");
  frames(1);
  EXPECT_EQ(play->pauseFocus, 1);
  EXPECT_EQ(play->pauseFsBtn->text(), "FULLSCREEN");
  // KeyE activates the focused fullscreen row; the new label is re-centred at half the scale
  // width.
  key("KeyE");
  frames(1);
  EXPECT_TRUE(game.scale().isFullscreen());
  EXPECT_EQ(play->pauseFsBtn->text(), "WINDOWED");
  EXPECT_FLOAT_EQ(play->pauseFsBtn->x, game.scale().width() / 2.f) << "re-centred";

  inject(InputEvent::padConnected(1, "pad", 4));
  // The stick held up for 5 frames steps focus once, from 1 to 0; it must return to centre before
  // it steps again.
  inject(InputEvent::padAxis(1, PadAxes::LeftY, -0.9f));
  frames(5);
  EXPECT_EQ(play->pauseFocus, 0) << "a held stick steps once";
  inject(InputEvent::padAxis(1, PadAxes::LeftY, 0));
  frames(1);
  inject(InputEvent::padAxis(1, PadAxes::LeftY, 0.9f));
  frames(1);
  EXPECT_EQ(play->pauseFocus, 1);
  // Held A for 3 frames switches fullscreen back off only once.
  inject(InputEvent::padButton(1, PadButtons::A, 1));
  frames(3);
  EXPECT_FALSE(game.scale().isFullscreen()) << "A toggles once while held";
  EXPECT_EQ(play->pauseFsBtn->text(), "FULLSCREEN");
}

TEST_F(PauseTest, QuitLeavesForTheTitleWithoutRecordingTheRun) {
  // A fresh GameState and a non-zero score, so any recorded run would show up in lastScore or
  // bestScore.
  gameState() = GameState{};
  play->score = 4200;
  openMenu();
  key("ArrowDown");
  frames(1);
  key("ArrowDown");
  frames(1);
  EXPECT_EQ(play->pauseFocus, 2);
  // Enter on QUIT starts the title probe, stops play without a game over, records no score, and
  // switches the music to Splash.
  key("Enter");
  frames(2);
  EXPECT_EQ(boot->creates, 1);
  EXPECT_FALSE(game.scenes().isActive("play"));
  EXPECT_FALSE(play->gameOver) << "no results screen";
  EXPECT_EQ(gameState().lastScore, 0);
  EXPECT_EQ(gameState().bestScore, 0);
  EXPECT_EQ(musicDirector().musicState, MusicMode::Splash);
}

TEST_F(PauseTest, PointerTargetsActOnlyWhileTheMenuShows) {
  const float cx = game.scale().width() / 2.f, cy = game.scale().height() / 2.f;
  // cy + 104 is where QUIT is pressed; while the menu is hidden the press does nothing, and once
  // it shows the same press quits.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, cx, cy + 104));
  frames(2);
  EXPECT_TRUE(game.scenes().isActive("play")) << "hidden QUIT takes no press";
  openMenu();
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, cx, cy + 104));
  frames(2);
  EXPECT_EQ(boot->creates, 1);
}

}  // namespace
