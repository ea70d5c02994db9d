// The title's panels: the options slider (drag, keys, stick, unmute), callsign and fullscreen
// rows; the reading panel's sections, quotations and bestiary; the telemetry consent panel.
#include <gtest/gtest.h>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_event.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/globals.h"
#include "game/scenes/read_texts.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/prompt.h"
#include "host/store/key_value_store.h"
#include "support/headless_game.h"
#include "support/run_program.h"

using namespace korv;

namespace {

// Length of one frame at 60 fps in milliseconds, about 16.67; each tick in frames() advances the
// game by it.
constexpr double kFrame = 1000.0 / 60;

// Each test gets its own headless 1280×720 game, a key-value store opened on a directory from
// test::freshTempDir, and a prompt dialog that answers the callsign requests.
struct PanelsTest : ::testing::Test {
  test::HeadlessGame headless{1280, 720, 5};
  Game& game = headless.game;
  std::unique_ptr<KeyValueStore> store = KeyValueStore::open(test::freshTempDir("panels"));
  // Takes the game reference, so it must stay declared after game.
  PromptDialog prompt{game};
  HostServices host;
  BootScene* boot = nullptr;
  test::SceneProbe* play = nullptr;

  // The host services are filled in before setGlobals so the title sees the store, the prompt and
  // the platform name from its first frame.
  void SetUp() override {
    host.store = store.get();
    host.prompt = &prompt;
    host.platformName = "Win32";
    setGlobals(&game, &host);
    attachAudio(game, nullptr);
    attachMusic();
    // Unmuted at full volume, so the options slider starts at 100% and each 5% step shows as 95%,
    // 90% and so on.
    Sound.setMuted(false);
    Sound.setMasterVolume(1.0);
    // Added without starting, so play->creates counts only the starts the title itself makes.
    play = static_cast<test::SceneProbe*>(
        game.scenes().add(std::make_unique<test::SceneProbe>("play")));
  }
  // Globals are cleared because the game and host they point to are destroyed with this fixture.
  void TearDown() override {
    musicDirector() = MusicDirector{};
    Sound.setMuted(false);
    Sound.setMasterVolume(1.0);
    setGlobals(nullptr, nullptr);
  }
  /// Starts the title; with `consented` the consent panel has been dealt with before.
  void startTitle(bool consented = true) {
    // Acknowledging consent before the BootScene is added keeps the title from opening the
    // telemetry panel.
    if (consented) telemetry().acknowledgeTelemetryConsent();
    // Added and started at once; the two frames let it create and lay out before the test reads
    // any object.
    boot = static_cast<BootScene*>(game.scenes().add(std::make_unique<BootScene>(), true));
    frames(2);
  }
  void inject(const InputEvent& e) { headless.platform->inject(e); }
  // Down and up go in before a single frame, so one tick handles a complete press.
  void key(const char* code) {
    inject(InputEvent::keyDown(code));
    inject(InputEvent::keyUp(code));
    frames(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game.tick(kFrame);
  }
  // One frame after each pointer event, so a press and its release are handled on separate frames.
  void pointer(InputEvent::Type type, float x, float y) {
    inject(InputEvent::pointerEvent(type, x, y));
    frames(1);
  }
  // Only the parent's x is added, because the panels slide horizontally; the parent's y is not
  // added.
  void click(const GameObject* at) {
    const float dx = at->parent() ? at->parent()->x : 0;
    pointer(InputEvent::Type::PointerDown, at->x + dx, at->y);
    pointer(InputEvent::Type::PointerUp, at->x + dx, at->y);
  }
  std::string volumeText() const { return boot->_opt->volPct->text(); }
};

using T = InputEvent::Type;

TEST_F(PanelsTest, VolumeDragPinsAtTheEndsUnmutesAndFollowsTheSlidingTrack) {
  startTitle();
  click(boot->optionsHit);
  ASSERT_EQ(boot->_panel, "options");
  // Four frames into the opening slide, the panel root is still more than 50 px off to the left.
  frames(4);  // still sliding in from the left
  const float slide = boot->_panelRoot->x;
  ASSERT_LT(slide, -50);
  Sound.setMuted(true);
  // The middle of the track where it is drawn now, not where it will rest.
  const float mid = slide + boot->_volTrackLeft + 110;
  // The press is read against the track's current, slid position, which is why mid includes slide.
  inject(InputEvent::pointerEvent(T::PointerDown, mid, boot->_volTrackY));
  game.tick(0);  // no slide between the press and the reading
  EXPECT_EQ(volumeText(), "50%");
  EXPECT_FALSE(Sound.isMuted()) << "raising the volume makes the game audible";
  frames(30);
  // After 30 more frames the panel rests at x 0, so the drags below need no slide offset.
  ASSERT_EQ(boot->_panelRoot->x, 0);

  // The track is 220 px wide: 55/220 gives 25%, 400 px is past the right end and pins to 100%, and
  // −300 px pins to 0%.
  struct Case {
    float x;
    const char* text;
  } drags[] = {{boot->_volTrackLeft + 400, "100%"},
               {boot->_volTrackLeft + 55, "25%"},
               {boot->_volTrackLeft - 300, "0%"}};
  for (const Case& c : drags) {
    pointer(T::PointerMove, c.x, 0);  // anywhere on the screen while dragging
    EXPECT_EQ(volumeText(), c.text) << c.x;
  }
  // At 0% the knob sits exactly on the track's left end.
  EXPECT_FLOAT_EQ(boot->_opt->volKnob->x, boot->_volTrackLeft);
  EXPECT_FLOAT_EQ(boot->_opt->volFill->width * boot->_opt->volFill->scaleX, 2) << "never 0 wide";
  // A drag that ends at 0 while muted does not unmute; only raising the volume does.
  Sound.setMuted(true);
  pointer(T::PointerMove, boot->_volTrackLeft - 10, 0);
  EXPECT_TRUE(Sound.isMuted()) << "0 leaves the mute alone";
  pointer(T::PointerUp, boot->_volTrackLeft - 10, 0);
  // A move after the release no longer counts as a drag, so the volume stays at 0%.
  pointer(T::PointerMove, boot->_volTrackLeft + 220, 0);
  EXPECT_EQ(volumeText(), "0%") << "the drag ended at the release";
}

TEST_F(PanelsTest, OptionsRowsByKeysAndStick) {
  startTitle();
  // A connected pad, so the left stick can slide the volume later in this test.
  inject(InputEvent::padConnected(1, "pad", 4));
  // ArrowLeft and then Enter on the title open the options panel, with focus on the volume row.
  key("ArrowLeft");
  key("Enter");
  ASSERT_EQ(boot->_panel, "options");
  EXPECT_EQ(boot->panelFocusId(), "volume");
  // KeyA and ArrowLeft are each one 5% step down: 100 → 95 → 90. KeyD is one step up, to 95.
  key("KeyA");
  key("ArrowLeft");
  EXPECT_EQ(volumeText(), "90%");
  key("KeyD");
  EXPECT_EQ(volumeText(), "95%");

  // The stick slides 0.02 * x a frame, and stops at full.
  inject(InputEvent::padAxis(1, PadAxes::LeftX, -0.5f));
  // At −0.5 the stick slides −0.01 a frame; after 10 frames 0.95 has become 0.85.
  frames(10);
  EXPECT_NEAR(Sound.getMasterVolume(), 0.95 - 10 * 0.01, 1e-4);
  // Full right adds 0.02 a frame, so 0.85 reaches 1.0 in 8 frames; the remaining frames show it
  // holds at 100%.
  inject(InputEvent::padAxis(1, PadAxes::LeftX, 1.f));
  frames(30);
  EXPECT_EQ(volumeText(), "100%");
  // The stick is centred again so it adds nothing while the rows are stepped below.
  inject(InputEvent::padAxis(1, PadAxes::LeftX, 0.f));
  frames(1);

  key("ArrowUp");
  EXPECT_EQ(boot->panelFocusId(), "back") << "up from VOLUME wraps";
  key("KeyS");
  EXPECT_EQ(boot->panelFocusId(), "volume") << "down from BACK wraps";
  key("ArrowDown");
  key("ArrowDown");
  ASSERT_EQ(boot->panelFocusId(), "fullscreen");
  // Enter and Space both toggle fullscreen; the label shows the mode a press would switch to, and
  // focus stays on the row.
  key("Enter");
  EXPECT_EQ(boot->_opt->fsBtn->text(), "WINDOWED");
  EXPECT_EQ(boot->panelFocusId(), "fullscreen");
  key("Space");
  EXPECT_EQ(boot->_opt->fsBtn->text(), "FULLSCREEN");
  // On the fullscreen row, left and right leave the volume untouched.
  key("ArrowRight");
  EXPECT_EQ(volumeText(), "100%") << "steps act only on the volume row";
  key("ArrowDown");
  // Enter on BACK starts the closing slide instead of removing the panel at once.
  key("Enter");
  EXPECT_TRUE(boot->_panelClosing) << "BACK";
}

TEST_F(PanelsTest, CallsignRowPromptsWithTheCurrentCallsign) {
  // Set before the title starts, so the callsign row shows it when the panel is built.
  telemetry().setCallsign("Old");
  startTitle();
  click(boot->optionsHit);
  frames(30);
  EXPECT_EQ(boot->_opt->callsignValue->text(), "Old");
  // A click on the row opens the prompt already filled with the current callsign and moves focus
  // to that row.
  click(boot->_opt->callsignHit);
  ASSERT_TRUE(prompt.isOpen());
  EXPECT_EQ(prompt.message(), "Callsign (telemetry)");
  EXPECT_EQ(prompt.text(), "Old");
  EXPECT_EQ(boot->panelFocusId(), "callsign");
  prompt.cancel();
  frames(1);
  EXPECT_EQ(telemetry().getCallsign(), "Old") << "a cancelled prompt changes nothing";

  // Focus is still on the callsign row, so Enter reopens the prompt.
  key("Enter");
  ASSERT_TRUE(prompt.isOpen());
  // What gets stored is "Maverick": the surrounding spaces, the hyphen and the digit are not kept.
  prompt.answer("  Maverick-9 ");
  frames(1);
  EXPECT_EQ(boot->_opt->callsignValue->text(), "Maverick");
  key("Enter");
  // A whitespace-only answer clears the callsign, and the row then shows "(unset)".
  prompt.answer(" \t ");
  frames(1);
  EXPECT_EQ(boot->_opt->callsignValue->text(), "(unset)");
}

TEST_F(PanelsTest, ReadFocusShowsSectionsButNeverAdvancesQuotesOrFoes) {
  startTitle();
  // ArrowRight and then Enter on the title open the reading panel on the game section.
  key("ArrowRight");
  key("Enter");
  ASSERT_EQ(boot->_panel, "read");
  EXPECT_EQ(boot->_read->body->text(), READ_TEXTS.game);
  const char* order[] = {"enemy", "code", "author", "spoons", "life", "quotes"};
  // Each ArrowDown both moves focus and shows that section, so focus and _readSection stay in
  // step.
  for (const char* section : order) {
    key("ArrowDown");
    EXPECT_EQ(boot->_readSection, section);
    EXPECT_EQ(boot->panelFocusId(), section);
  }
  // Reaching the quotes section shows the first quotation followed by a hint, and does not
  // advance.
  EXPECT_EQ(boot->_read->body->text(),
            std::string(QUOTES[0]) + "\n\nPress again for the next quote.");
  key("ArrowDown");
  EXPECT_EQ(boot->panelFocusId(), "back");
  EXPECT_EQ(boot->_readSection, "quotes") << "BACK shows nothing";
  // Returning to quotes by focus alone leaves the index at 0; only activation advances it.
  key("ArrowUp");
  EXPECT_EQ(boot->_quoteIndex, 0) << "coming back does not advance the quotation";
  // From quotes, two downs go to BACK and then wrap to game.
  key("KeyS");
  key("KeyS");
  EXPECT_EQ(boot->panelFocusId(), "game") << "down from BACK wraps";
  key("KeyW");
  EXPECT_EQ(boot->panelFocusId(), "back") << "up from GAME wraps";
  // BACK shows nothing, so the section stays on the last one shown, game.
  EXPECT_EQ(boot->_readSection, "game");

  // Quotations walk through all eight and wrap, by keys and by pointer.
  key("ArrowUp");
  ASSERT_EQ(boot->_readSection, "quotes");
  // Odd presses use Enter and even ones click button 6 (quotes in the order above); after 8
  // presses the index wraps from 7 back to 0.
  for (int i = 1; i <= 8; ++i) {
    if (i % 2)
      key("Enter");
    else
      click(boot->_read->sectionBtns[6]);
    EXPECT_EQ(boot->_quoteIndex, i % 8);
    // Only the start of the body is compared, because the hint is appended after the quotation.
    EXPECT_EQ(boot->_read->body->text().substr(0, QUOTES[i % 8].size()), QUOTES[i % 8]);
  }
}

TEST_F(PanelsTest, BestiaryStepsAndWrapsAndReopeningStartsAfresh) {
  startTitle();
  click(boot->readHit);
  // Thirty frames let the opening slide finish, so clicks land where the hit areas rest.
  frames(30);
  // Index 1 in the section order is enemy; the bestiary opens on CHASER.
  click(boot->_read->sectionHits[1]);
  ASSERT_EQ(boot->_readSection, "enemy");
  EXPECT_TRUE(boot->_read->enemyGfx->visible);
  EXPECT_EQ(boot->_read->enemyTitle->text(), "CHASER");
  // Left from CHASER wraps to BRUTE, whose blurb is ENEMY_BLURBS[4] followed by the key hint.
  key("ArrowLeft");
  EXPECT_EQ(boot->currentEnemyType(), EnemyKind::Brute) << "left from the first wraps";
  EXPECT_EQ(boot->_read->enemyTitle->text(), "BRUTE");
  EXPECT_EQ(boot->_read->body->text(), std::string(ENEMY_BLURBS[4]) + "\n\n←→ or A — next foe");
  key("KeyD");
  EXPECT_EQ(boot->currentEnemyType(), EnemyKind::Chaser) << "right from the last wraps";
  // Enter steps forward as right does; two steps from CHASER land on TANK.
  key("Enter");
  key("Enter");
  EXPECT_EQ(boot->currentEnemyType(), EnemyKind::Tank) << "activating steps on";
  key("ArrowDown");  // CODE: the bestiary is gone, left and right do nothing
  EXPECT_FALSE(boot->_read->enemyGfx->visible);
  EXPECT_FALSE(boot->_read->enemyTitle->visible);
  key("ArrowLeft");
  EXPECT_EQ(boot->currentEnemyType(), EnemyKind::Tank);
  // The first click on quotes shows quotation 0, and the second advances to 1.
  click(boot->_read->sectionHits[6]);
  click(boot->_read->sectionHits[6]);
  ASSERT_EQ(boot->_quoteIndex, 1);

  // Escape starts the closing slide; after 30 frames no panel remains.
  key("Escape");
  frames(30);
  ASSERT_TRUE(boot->_panel.empty());
  // Reopening resets section, focus, quotation and foe instead of keeping the last ones.
  click(boot->readHit);
  EXPECT_EQ(boot->_readSection, "game");
  EXPECT_EQ(boot->panelFocusId(), "game");
  EXPECT_EQ(boot->_quoteIndex, 0);
  EXPECT_EQ(boot->currentEnemyType(), EnemyKind::Chaser);
}

TEST_F(PanelsTest, TheBodyWrapsAtTheSpaceLeftOnANarrowWindow) {
  startTitle();
  click(boot->readHit);
  frames(30);
  // Index 5 is LIFE, which has long lines; at 1280 px the body wraps at 520.
  click(boot->_read->sectionHits[5]);  // LIFE: long lines
  EXPECT_EQ(boot->_read->body->style().wordWrapWidth, 520);
  headless.platform->resize(640, 600);
  frames(2);
  // Column at max(56, 64) + 72 + 48 + 28 = 212; 36 px kept on the right.
  EXPECT_FLOAT_EQ(boot->_read->body->x, 212);
  // At 640 px the wrap width drops to what is left right of the column: 640 − 212 − 36 = 392.
  EXPECT_FLOAT_EQ(boot->_read->body->style().wordWrapWidth, 640 - 212 - 36);
  EXPECT_LE(boot->_read->body->width(), 640 - 212 - 36);
  // Section rows start at 26% of the height with a 41.57 px pitch: 156 + 7 × 41.57 = 446.99 for
  // the eighth row.
  EXPECT_FLOAT_EQ(boot->_readPositions[7].y, 0.26f * 600 + 7 * 41.57f);
}

TEST_F(PanelsTest, ConsentHoldsTheMenuUntilACallsignAndPlay) {
  startTitle(/*consented=*/false);
  // Without the acknowledgement the title opens the telemetry panel first.
  ASSERT_EQ(boot->_panel, "telemetry");
  ASSERT_TRUE(boot->_telemetry);
  // Depth 12 keeps the consent cover above the menu.
  EXPECT_EQ(boot->_panelRoot->depth(), 12);
  // Until a callsign is set, PLAY takes no pointer input and is drawn at 0.55 alpha in the
  // disabled colour.
  EXPECT_FALSE(boot->_telemetry->okHit->interactive());
  EXPECT_FLOAT_EQ(boot->_telemetry->okBtn->alpha, 0.55f);
  EXPECT_EQ(boot->_telemetry->okBtn->style().color, TEXT_COLORS.disabled);

  // Without a callsign PLAY is out of reach: no focus, no press, no start, no Escape, and
  // the menu's buttons under the cover take no press.
  key("ArrowDown");
  EXPECT_EQ(boot->panelFocusId(), "name");
  // Each attempt below must leave the consent panel open: a click on PLAY, a press on the
  // fullscreen button under the cover, Escape, and a direct startGame call.
  click(boot->_telemetry->okBtn);
  pointer(T::PointerDown, boot->fsHit->x - 20, boot->fsHit->y - 10);
  key("Escape");
  boot->startGame();
  frames(1);
  EXPECT_EQ(boot->_panel, "telemetry");
  // The press under the cover did not reach the fullscreen button.
  EXPECT_FALSE(game.scale().isFullscreen());
  EXPECT_EQ(play->creates, 0);

  // Each answer is entered from the name row; the expected focus afterwards is PLAY only once a
  // callsign has been accepted.
  struct Answer {
    std::optional<std::string> text;
    const char* callsign;
    const char* focus;
  } answers[] = {{"\xC3\xA9\xE2\x80\x94", "", "name"},  // nothing printable
                 {" Ace ", "Ace", "play"},
                 {std::nullopt, "Ace", "name"}};  // cancelled: nothing changes
  for (const Answer& a : answers) {
    // ArrowUp before Enter brings focus back to the name row after an accepted answer has moved it
    // to PLAY.
    key("ArrowUp");
    key("Enter");
    ASSERT_TRUE(prompt.isOpen());
    EXPECT_EQ(prompt.message(), "Callsign (telemetry)");
    if (a.text)
      prompt.answer(*a.text);
    else
      prompt.cancel();
    frames(1);
    // " Ace " is stored trimmed as "Ace"; an answer with no printable characters stores an empty
    // callsign, and a cancelled prompt keeps the previous one.
    EXPECT_EQ(telemetry().getCallsign(), a.callsign);
    EXPECT_EQ(boot->panelFocusId(), a.focus);
  }
  // Once a callsign exists, PLAY takes presses again: unfocused it uses TEXT_COLORS.focused, and
  // focused it uses TEXT_COLORS.title.
  EXPECT_TRUE(boot->_telemetry->okHit->interactive());
  EXPECT_EQ(boot->_telemetry->okBtn->style().color, TEXT_COLORS.focused);
  key("ArrowDown");
  EXPECT_EQ(boot->_telemetry->okBtn->style().color, TEXT_COLORS.title) << "focused";

  // PLAY closes the panel without a slide, stores "1" under the consent key, and restores the menu
  // focus ring and hint.
  key("Enter");
  EXPECT_TRUE(boot->_panel.empty()) << "the menu returns at once";
  EXPECT_EQ(store->get(TELEMETRY_KEYS.consentAck), "1");
  EXPECT_TRUE(boot->bootFocusRing->visible);
  EXPECT_FLOAT_EQ(boot->hint->alpha, 1);

  // Restarting the title reads the stored acknowledgement, so the panel does not open again.
  game.scenes().start("boot");
  frames(2);
  EXPECT_TRUE(boot->_panel.empty()) << "not asked again";
}

TEST_F(PanelsTest, ConsentCoverFollowsAResize) {
  startTitle(/*consented=*/false);
  headless.platform->resize(900, 500);
  frames(2);
  const BootScene::ConsentObjects& o = *boot->_telemetry;
  // The dim cover is twice the window in each direction: 1800 × 1000 for a 900 × 500 window.
  EXPECT_FLOAT_EQ(o.dim->width * o.dim->scaleX, 1800);
  EXPECT_FLOAT_EQ(o.dim->height * o.dim->scaleY, 1000);
  // The title is centred at half the width, and PLAY sits 180 px below the middle height of 250.
  EXPECT_FLOAT_EQ(o.title->x, 450);
  EXPECT_FLOAT_EQ(o.okBtn->y, 250 + 180);
  // The body wraps at 520 even in a 900 px window.
  EXPECT_FLOAT_EQ(o.body->style().wordWrapWidth, 520);
}

}  // namespace
