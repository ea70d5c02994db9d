// The title screen: the armed confirm, stick steps, the locked state, M with and without a
// panel, the panel transitions and the START pulse, pointer targets and starting a run.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_event.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/tween.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/scenes/boot_scene.h"
#include "game/utils/hex.h"
#include "support/headless_game.h"

using namespace korv;

namespace {

// One frame at 60 Hz, about 16.67 ms.
constexpr double kFrame = 1000.0 / 60;

// musicDirector() and Sound are global and shared across tests. SetUp and TearDown put them back
// to a known state so one test's mute or music mode cannot leak into the next.
struct BootTest : ::testing::Test {
  test::HeadlessGame headless{1280, 720, 5};
  Game& game = headless.game;
  BootScene* boot = nullptr;
  test::SceneProbe* play = nullptr;  ///< stands in for the run

  // The probe named "play" is added before the title so that starting a run has a scene to go to.
  // Its creates count shows how many runs began. The title is added with the flag that makes it
  // the running scene.
  void SetUp() override {
    attachAudio(game, nullptr);
    attachMusic();
    Sound.setMuted(false);
    play = static_cast<test::SceneProbe*>(
        game.scenes().add(std::make_unique<test::SceneProbe>("play")));
    boot = static_cast<BootScene*>(game.scenes().add(std::make_unique<BootScene>(), true));
  }
  void TearDown() override {
    musicDirector() = MusicDirector{};
    Sound.setMuted(false);
  }
  void inject(const InputEvent& e) { headless.platform->inject(e); }
  // Sending down then up gives one full press, which is what the title reacts to.
  void key(const char* code) {
    inject(InputEvent::keyDown(code));
    inject(InputEvent::keyUp(code));
  }
  void frames(int n, double ms = kFrame) {
    for (int i = 0; i < n; ++i) game.tick(ms);
  }
  // The pointer goes down and up at the object's own position, so the object works as a hit
  // target.
  void click(const GameObject* at) {
    inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, at->x, at->y));
    inject(InputEvent::pointerEvent(InputEvent::Type::PointerUp, at->x, at->y));
  }
};

// Enter and pad A are both held when the title appears. Releasing Enter alone does not arm the
// confirm while A is still down. Only once every confirm is up does it arm, and the next fresh
// press starts the run and switches the music to a crossfade.
TEST_F(BootTest, AConfirmHeldFromThePreviousScreenNeverStartsARun) {
  inject(InputEvent::padConnected(1, "pad", 4));
  inject(InputEvent::padButton(1, PadButtons::A, 1));
  inject(InputEvent::keyDown("Enter"));  // held as the title appears
  frames(10);
  EXPECT_FALSE(boot->_started);
  inject(InputEvent::keyUp("Enter"));
  frames(5);
  EXPECT_FALSE(boot->_started) << "A is still held";
  inject(InputEvent::padButton(1, PadButtons::A, 0));
  frames(1);
  EXPECT_TRUE(boot->_bootConfirmArmed);
  EXPECT_FALSE(boot->_started);
  inject(InputEvent::padButton(1, PadButtons::A, 1));
  frames(2);
  EXPECT_TRUE(boot->_started);
  EXPECT_EQ(play->creates, 1);
  EXPECT_EQ(musicDirector().musicState, MusicMode::Crossfade);
}

// Restarting "boot" must give a title with _started cleared, so a second start creates the probe
// again.
TEST_F(BootTest, KeysAndPointerStartFromTheStartHex) {
  frames(1);
  EXPECT_EQ(boot->focusId(), "start");
  EXPECT_EQ(musicDirector().musicState, MusicMode::Splash) << "the title bed plays";
  key("Space");
  frames(2);
  EXPECT_EQ(play->creates, 1);

  game.scenes().start("boot");
  frames(2);
  ASSERT_FALSE(boot->_started) << "a fresh title";
  click(boot->hintHit);
  frames(2);
  EXPECT_EQ(play->creates, 2);
}

// Holding the stick past the dead zone for 10 frames steps the focus once, from start to read, not
// once per frame. Bringing it back inside the dead zone re-arms it, so the next push steps from
// read to options.
TEST_F(BootTest, StickStepsOncePerDeflectionRoundTheHexes) {
  inject(InputEvent::padConnected(1, "pad", 4));
  frames(1);
  inject(InputEvent::padAxis(1, PadAxes::LeftX, 0.9f));
  frames(10);
  EXPECT_EQ(boot->focusId(), "read");
  inject(InputEvent::padAxis(1, PadAxes::LeftX, 0.1f));  // inside the dead zone
  frames(1);
  inject(InputEvent::padAxis(1, PadAxes::LeftX, 0.9f));
  frames(1);
  EXPECT_EQ(boot->focusId(), "options");
  key("ArrowUp");
  frames(1);
  EXPECT_EQ(boot->focusId(), "start") << "up always leads to START";
  key("KeyS");
  frames(1);
  EXPECT_EQ(boot->focusId(), "options") << "down from START";
}

// Empty InputCaps means no device can play. Focus moves off START, the status turns to the red
// locked text, and the START hint hides. Left, right and WASD then cycle only between read and
// options, and asking for "start" lands on read. The 25 frames are about 417 ms.
TEST_F(BootTest, WithNothingToPlayWithStartIsSkippedAndRefused) {
  frames(1);
  boot->capsOverride = InputCaps{};
  boot->refreshInputStatus();
  EXPECT_EQ(boot->focusId(), "options") << "the focus leaves START";
  EXPECT_EQ(boot->statusText->text(), LOCKED_TEXT);
  EXPECT_EQ(boot->statusText->style().color, 0xFF4466u);
  EXPECT_FALSE(boot->hint->visible);
  struct Step {
    const char* key;
    const char* focus;
  } steps[] = {{"ArrowRight", "read"}, {"ArrowLeft", "options"}, {"ArrowUp", "options"},
               {"KeyD", "read"},       {"KeyW", "options"},      {"KeyA", "read"}};
  for (const Step& s : steps) {
    key(s.key);
    frames(1);
    EXPECT_EQ(boot->focusId(), s.focus) << s.key;
  }
  boot->setBootFocusId("start");
  EXPECT_EQ(boot->focusId(), "read");
  boot->startGame();
  frames(2);
  EXPECT_FALSE(boot->_started);
  EXPECT_EQ(play->creates, 0);

  boot->capsOverride = InputCaps{.dualAxisGamepad = true, .canPlay = true};
  frames(25);  // the next poll
  EXPECT_EQ(boot->statusText->text(), GAMEPAD_READY_TEXT);
  EXPECT_TRUE(boot->hint->visible);
  EXPECT_EQ(boot->hint->text(), "START");
}

// Pressing ArrowLeft from START reaches options, and Enter opens its panel. M still toggles mute
// inside the panel. The repeat keyDown must not toggle again, so the state ends muted after a
// single toggle.
TEST_F(BootTest, MTogglesMuteOnceWithAndWithoutAPanel) {
  frames(1);
  key("KeyM");
  frames(3);
  EXPECT_TRUE(Sound.isMuted());
  key("ArrowLeft");
  frames(1);
  key("Enter");
  frames(1);
  ASSERT_EQ(boot->_panel, "options");
  key("KeyM");
  frames(3);
  EXPECT_FALSE(Sound.isMuted());
  inject(InputEvent::keyDown("KeyM"));
  inject(InputEvent::keyDown("KeyM", {}, true));  // auto-repeat is no new press
  frames(3);
  EXPECT_TRUE(Sound.isMuted());
}

TEST_F(BootTest, PanelsSlideTheTitleUpAndTheStartPulseSurvives) {
  frames(1);
  const float homeY = boot->title->y;
  ASSERT_NE(boot->hintTween, 0u);
  // The three rounds check that repeated open and close cycles leave no panel nodes behind and do
  // not drift the title from its home position.
  for (int round = 0; round < 3; ++round) {
    click(boot->readHit);
    frames(30);  // 0.5 s: the slide-in is over
    ASSERT_EQ(boot->_panel, "read") << round;
    EXPECT_FLOAT_EQ(boot->title->y, BOOT_LAYOUT.titleTopY);
    EXPECT_NEAR(boot->title->scaleX, 0.62f, 1e-4);
    EXPECT_FLOAT_EQ(boot->hint->alpha, 0) << "the menu is faded out";
    EXPECT_FALSE(boot->bootFocusRing->visible);
    click(boot->hintHit);  // the menu takes no presses under a panel
    frames(1);
    EXPECT_FALSE(boot->_started);

    key("Escape");
    frames(2);
    EXPECT_TRUE(boot->_panelClosing);
    frames(20);
    EXPECT_TRUE(boot->_panel.empty());
    EXPECT_FALSE(boot->_panelClosing);
    EXPECT_FLOAT_EQ(boot->title->y, homeY);
    EXPECT_FLOAT_EQ(boot->title->scaleX, 1);
    EXPECT_EQ(boot->_panelNodes.size(), 0u);
  }
  // Focus came back to where it was; the pulse runs again.
  boot->setBootFocusId("start");
  // After the panels close, the START pulse tween must be active again, with its alpha still
  // moving below 1.
  ASSERT_TRUE(boot->tweens().isActive(boot->hintTween));
  const float a = boot->hint->alpha;
  frames(10);
  EXPECT_NE(boot->hint->alpha, a);
  EXPECT_LT(boot->hint->alpha, 1);
}

// Resizing to 900x600 re-centres both the title and the open panel at x = 450, while the title
// stays at the top. After the panel closes, the title returns to half the height, 300, plus
// titleY.
TEST_F(BootTest, ResizingWithAPanelOpenKeepsTheTitleAtTheTop) {
  frames(1);
  click(boot->optionsHit);
  frames(30);
  headless.platform->resize(900, 600);
  frames(2);
  EXPECT_FLOAT_EQ(boot->title->y, BOOT_LAYOUT.titleTopY);
  EXPECT_FLOAT_EQ(boot->title->x, 450);
  ASSERT_TRUE(boot->_opt);
  EXPECT_FLOAT_EQ(boot->_opt->title->x, 450) << "the panel is laid out again";
  key("Escape");
  frames(25);
  EXPECT_FLOAT_EQ(boot->title->y, 300 + BOOT_LAYOUT.titleY);
}

TEST_F(BootTest, TheDriftingGridWrapsWithoutAVisibleJump) {
  frames(1);
  float x = boot->hexGfx->x, y = boot->hexGfx->y;
  int wraps = 0;
  // The layer position stays at or below zero on both axes. A move of under 2 px on both axes is
  // ordinary drift, and any larger jump counts as a wrap. Over 720 frames at least four wraps must
  // occur.
  for (int i = 0; i < 60 * 12; ++i) {  // 12 s: several wraps on both axes
    frames(1);
    const float jx = boot->hexGfx->x - x, jy = boot->hexGfx->y - y;
    x = boot->hexGfx->x, y = boot->hexGfx->y;
    EXPECT_LE(x, 0);
    EXPECT_LE(y, 0);
    if (std::abs(jx) < 2 && std::abs(jy) < 2) continue;  // the drift itself
    ++wraps;
    // A wrap moves the layer by a step of the grid onto itself: some hex centre lands where
    // the origin's was (less one frame of drift).
    const Vec2 c = hexToPixel(pixelToHex(jx, jy, HEX.splashSize).q,
                              pixelToHex(jx, jy, HEX.splashSize).r, HEX.splashSize);
    EXPECT_LT(std::hypot(c.x - jx, c.y - jy), 1.f) << "jump " << jx << ", " << jy;
  }
  EXPECT_GE(wraps, 4);
}

}  // namespace
