// Run end and the results screen: freezing the run, recording the score, and the screen laid
// over the frozen arena with AGAIN and QUIT for keyboard, gamepad and pointer.
#include <algorithm>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/game.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/render/effects.h"
#include "game/scenes/game_state.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "game/telemetry/telemetry.h"
#include "game/utils/input.h"

namespace korv {
namespace {

// The pointer targets are centred on the item's position, so half of each size reaches either side
// of the text's centre.
constexpr float kItemW = 220, kItemH = 48;  // px, pointer targets of AGAIN and QUIT
// The radius passed to drawFocusHex for the ring around the focused item.
constexpr float kFocusRadius = 52;          // px

}  // namespace

// Builds the overlay hidden. Depth 200 puts it above the HUD's 100, and scroll factor 0 pins it to
// the view. triggerGameOver fills it in and shows it.
void PlayScene::createResults() {
  _resultsLeaving = false;
  resultsRoot = add<Container>();
  resultsRoot->setDepth(200);
  resultsRoot->setScrollFactor(0);
  resultsRoot->setVisible(false);

  // Anchored at the top-left corner and twice the arena's size in each direction, this dims the
  // frozen arena with the background colour at 72% opacity.
  resultsDim =
      resultsRoot->create<Rectangle>(0.f, 0.f, ARENA.width * 2, ARENA.height * 2, COLORS.bg, 0.72f);
  resultsDim->setOrigin(0, 0);

  // Every text is centred on its own position. The placeholder (0, 0) is replaced by
  // layoutResults.
  auto text = [this](const std::string& content, const TextStyle& style) {
    Text* t = resultsRoot->create<Text>(game().fonts(), 0.f, 0.f, content, style);
    t->setOrigin(0.5f, 0.5f);
    return t;
  };
  resultsTitle = text("KORVANITE", makeTextStyle(FONTS.display, 52, TEXT_COLORS.title));
  applyTextGlow(*resultsTitle, GLOW_HEADINGS.resultsTitle);
  resultsScoreLabel =
      applyTextShadow(text("SCORE", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.muted)));
  resultsScore = applyTextShadow(text("0", makeTextStyle(FONTS.display, 40, TEXT_COLORS.focused)));
  resultsBest = applyTextShadow(text("BEST  0", makeTextStyle(FONTS.ui, 27, TEXT_COLORS.gold)),
                                TEXT_COLORS.goldShadow);

  // This ring is cleared and redrawn by syncResultsFocusUi each time the focus or the layout
  // changes.
  resultsFocusRing = resultsRoot->create<Graphics>();

  // Practically invisible targets behind the items take the pointer presses.
  auto target = [this](auto onPress) {
    Rectangle* r = resultsRoot->create<Rectangle>(0.f, 0.f, kItemW, kItemH, 0x000000, 0.001f);
    // The hit area runs from minus half the size to plus half, so it is centred on the position
    // that layoutResults gives both the target and its text.
    r->setInteractive(-kItemW / 2, -kItemH / 2, kItemW, kItemH, true);
    r->on("pointerdown", [onPress](const PointerEvent&) { onPress(); });
    return r;
  };
  // A press sets the focus first, so the ring shows the chosen item, and then acts on it.
  resultsAgainHit = target([this] {
    setResultsFocus(0);
    restartRun();
  });
  resultsAgain = text("AGAIN", makeTextStyle(FONTS.display, 22, TEXT_COLORS.emphasis));
  applyTextGlow(*resultsAgain, GLOW_HEADINGS.resultsAgain);
  resultsQuitHit = target([this] {
    setResultsFocus(1);
    quitToTitle();
  });
  TextStyle quitStyle = makeTextStyle(FONTS.ui, 22, TEXT_COLORS.muted);
  quitStyle.letterSpacing = 2;
  resultsQuit = applyTextShadow(text("QUIT", quitStyle));

  // The credits are created outside the overlay and then moved into resultsRoot, so they hide and
  // show with it. Missing credit texts are skipped.
  resultsCredits = createCredits(*this, {.depth = 0, .scrollFactor = 0.f});
  for (Text* t : {resultsCredits.versionText, resultsCredits.creditBy, resultsCredits.creditUrl})
    if (t) resultsRoot->add(t);

  // Focus starts on AGAIN with every input latch idle. triggerGameOver arms the latches again when
  // the screen appears.
  resultsFocus = 0;
  _restartLatch = false;
  _menuPadYLatch = 0;
  _menuConfirmLatch = false;
  _againPulse = 0;
  // Laying out here gives every item a real position before the screen is first shown.
  layoutResults();
}

// Positions come from the camera's current size, so this can run again whenever the view changes.
// Before createResults it does nothing. For an 800 x 600 view, cx is 400 and cy is 300, so AGAIN
// lands at y 410 and QUIT at y 462.
void PlayScene::layoutResults() {
  if (!resultsRoot) return;
  const float cx = camera().width() / 2, cy = camera().height() / 2;
  resultsTitle->setPosition(cx, cy - 100);
  resultsScoreLabel->setPosition(cx, cy - 38);
  resultsScore->setPosition(cx, cy - 2);
  resultsBest->setPosition(cx, cy + 48);
  resultsAgain->setPosition(cx, cy + 110);
  resultsAgainHit->setPosition(cx, cy + 110);
  resultsQuit->setPosition(cx, cy + 162);
  resultsQuitHit->setPosition(cx, cy + 162);
  layoutCredits(resultsCredits, camera().height());
  // The ring follows the items' new positions.
  syncResultsFocusUi();
}

void PlayScene::setResultsFocus(int index) {
  // Wraps any index, negative ones included, into 0..1. For -1: (-1 % 2) is -1, plus 2 gives 1,
  // and 1 % 2 is 1, so stepping up from AGAIN lands on QUIT. An index of 2 gives 0.
  resultsFocus = ((index % 2) + 2) % 2;
  syncResultsFocusUi();
}

void PlayScene::syncResultsFocusUi() {
  if (!resultsFocusRing) return;
  const Text* focused = resultsFocus == 0 ? resultsAgain : resultsQuit;
  // Both items share the same x, so the ring uses AGAIN's x with the y of the focused item.
  drawFocusHex(*resultsFocusRing, resultsAgain->x, focused->y, kFocusRadius);
  resultsAgain->setColor(resultsFocus == 0 ? TEXT_COLORS.emphasis : TEXT_COLORS.muted);
  resultsQuit->setColor(resultsFocus == 1 ? TEXT_COLORS.focused : TEXT_COLORS.muted);
}

void PlayScene::triggerGameOver() {
  // The guard makes the rest run once per run, even if damage keeps coming after hp reaches zero.
  if (gameOver) return;
  gameOver = true;
  if (playerBody) playerBody->setVelocity(0, 0);
  Sound.death();
  Sound.rumble(RUMBLE.death);
  enterDeath();
  // The run is recorded before bestScore is read, both for the report and for the BEST line below.
  gameState().recordRun(score);
  telemetry().sendRunEnd({.score = score,
                          .bestScore = gameState().bestScore,
                          .elapsedMs = elapsedMs,
                          .level = levelForElapsed(elapsedMs),
                          .comboMultiplier = combo.multiplier});

  // Without the overlay the run still ends and is reported; only the screen is skipped.
  if (!resultsRoot) return;
  resultsScore->setText(formatScore(score));
  resultsBest->setText("BEST  " + formatScore(gameState().bestScore));

  // Armed latches: an R or A still held from the fight does nothing until released.
  resultsFocus = 0;
  _restartLatch = true;
  // A latch value of 0 stands for a neutral stick.
  _menuPadYLatch = 0;
  _menuConfirmLatch = true;

  layoutResults();
  resultsRoot->setVisible(true);

  // Any earlier pulse is stopped before a new one starts, so pulses do not stack. An id of 0
  // stands for no pulse.
  if (_againPulse) tweens().stop(_againPulse);
  resultsAgain->setAlpha(1);
  // This pulses AGAIN's alpha between 1 and 0.35, taking 650 ms each way.
  _againPulse = tweens()
                    .add({.target = resultsAgain,
                          .alpha = 0.35f,
                          .durationMs = 650,
                          .yoyo = true,
                          .repeat = -1})
                    .id();
}

void PlayScene::updateResults() {
  // Once a restart or quit has begun, input is ignored.
  if (_resultsLeaving) return;
  auto& kb = game().input().keyboard;
  const Gamepad* pad = firstGamepad(*this);

  // Steps are read before any action, so the navigation latches advance even on a frame that
  // restarts.
  const MenuSteps steps = readMenuSteps();
  if (steps.up) setResultsFocus(resultsFocus - 1);
  if (steps.down) setResultsFocus(resultsFocus + 1);

  // R restarts whatever the focus, but only on a fresh press. The latch is set while R is held and
  // cleared on release, so a key still held when the screen appears does nothing.
  if (kb.isDown("KeyR")) {
    if (!_restartLatch) {
      _restartLatch = true;
      restartRun();
      return;
    }
  } else {
    _restartLatch = false;
  }

  // Single | is used so that every justDown is evaluated.
  const bool confirmKey = kb.justDown("Enter") | kb.justDown("NumpadEnter") | kb.justDown("KeyE");
  const bool a = isConfirmPressed(pad);
  // The keys are already edge events. Pad A is made into one by the latch: it activates only when
  // A is down now and was not down on the previous frame.
  const bool activate = confirmKey || (a && !_menuConfirmLatch);
  _menuConfirmLatch = a;
  if (!activate) return;
  // Confirming acts on the focused item: index 0 is AGAIN and 1 is QUIT.
  if (resultsFocus == 0)
    restartRun();
  else
    quitToTitle();
}

void PlayScene::restartRun() {
  // restartRun and quitToTitle share this flag, so only the first of them takes effect and the
  // scene changes once.
  if (_resultsLeaving) return;
  _resultsLeaving = true;
  scene.restart();
}

// The pad latch keeps the last vertical direction, so a held stick gives one step. For a stick
// held up over two frames: on the first the latch is 0, so up fires and the latch becomes -1; on
// the second the latch is -1, so nothing fires.
PlayScene::MenuSteps PlayScene::readMenuSteps() {
  auto& kb = game().input().keyboard;
  // Non-short-circuit ors: every latch read is consumed.
  MenuSteps steps;
  steps.up = kb.justDown("KeyW") | kb.justDown("ArrowUp");
  steps.down = kb.justDown("KeyS") | kb.justDown("ArrowDown");
  const int nav = gamepadNavY(firstGamepad(*this));
  // A plain || is fine here because the keyboard reads above have already run.
  steps.up = steps.up || (nav == -1 && _menuPadYLatch >= 0);
  steps.down = steps.down || (nav == 1 && _menuPadYLatch <= 0);
  _menuPadYLatch = nav;
  return steps;
}

// From the results screen and the pause menu alike: nothing is recorded here.
void PlayScene::quitToTitle() {
  // Shares the leaving flag with restartRun, so a quit and a restart on the same frame cannot both
  // go through.
  if (_resultsLeaving) return;
  _resultsLeaving = true;
  // Music is explicitly unpaused before the scene changes.
  setMusicPaused(false);
  enterSplash();
  scene.start("boot");
}

}  // namespace korv
