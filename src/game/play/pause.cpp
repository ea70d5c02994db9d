// The pause menu: Esc or the Start button stop the run under a small menu with the master
// volume slider, the fullscreen switch and QUIT, for keyboard, gamepad and pointer.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/physics/arcade.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/balance/palette.h"
#include "game/render/effects.h"
#include "game/scenes/play_scene.h"
#include "game/utils/input.h"

namespace korv {
namespace {

constexpr float kTrackW = 220, kTrackH = 10;  // px
constexpr float kKnobRadius = 8;              // px
constexpr float kRowW = 340;                  // px, width of the pointer targets
// At 0.05 per press, 20 presses cover the whole range.
constexpr double kVolumeStep = 0.05;          // of full volume, per press
// At 0.65 per second, holding goes from 0 to 1 in about 1.54 s.
constexpr double kVolumeSlidePerSec = 0.65;   // of full volume, while held

constexpr Rgb kTrackStroke = 0x3A4A5C, kKnobStroke = 0x2EC8E8, kFocusStroke = 0x7CF5FF;

}  // namespace

// The latches hold last frame's gamepad state for edge detection. Resetting them keeps a button
// held over from before from firing a press.
void PlayScene::createPause() {
  pauseFocus = 0;
  _pauseStartLatch = false;
  _volDragging = false;
  _volPadLeftLatch = _volPadRightLatch = false;
  _menuPadYLatch = 0;
  _menuConfirmLatch = false;
  _volTrackLeft = _volTrackY = _fsRowY = _quitRowY = 0;

  pauseRoot = add<Container>();
  pauseRoot->setDepth(180);
  pauseRoot->setScrollFactor(0);
  pauseRoot->setVisible(false);

  auto text = [this](const std::string& content, const TextStyle& style) {
    Text* t = pauseRoot->create<Text>(game().fonts(), 0.f, 0.f, content, style);
    t->setOrigin(0.5f, 0.5f);
    return t;
  };
  // Practically invisible targets take the pointer presses while the menu shows.
  auto target = [this](float h, auto onPress) {
    Rectangle* r = pauseRoot->create<Rectangle>(0.f, 0.f, kRowW, h, 0x000000, 0.001f);
    r->setInteractive(-kRowW / 2, -h / 2, kRowW, h, true);
    r->on("pointerdown", [onPress](const PointerEvent& e) { onPress(e); });
    return r;
  };

  pauseDim = pauseRoot->create<Rectangle>(0.f, 0.f, 1.f, 1.f, 0x03050A, 0.55f);
  pauseDim->setOrigin(0, 0);
  pauseLabel = text("PAUSED", makeTextStyle(FONTS.display, 48, TEXT_COLORS.focused));
  applyTextGlow(*pauseLabel, GLOW_HEADINGS.pauseTitle);
  pauseFocusRing = pauseRoot->create<Graphics>();
  pauseVolLabel =
      applyTextShadow(text("VOLUME", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.muted, 3)));
  pauseVolTrackBg = pauseRoot->create<Rectangle>(0.f, 0.f, kTrackW, kTrackH, 0x1A2430, 0.95f);
  pauseVolTrackBg->setOrigin(0, 0.5f);
  pauseVolFill = pauseRoot->create<Rectangle>(0.f, 0.f, kTrackW, kTrackH, 0x7CF5FF, 0.95f);
  pauseVolFill->setOrigin(0, 0.5f);
  pauseVolKnob = pauseRoot->create<Circle>(0.f, 0.f, kKnobRadius, 0xE8F4FF);
  pauseVolPct = applyTextShadow(text("100%", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.focused)));
  pauseVolPct->setOrigin(0, 0.5f);
  // A press on the volume row focuses it, starts a drag and applies the pointer's position at
  // once.
  pauseVolHit = target(72, [this](const PointerEvent& e) {
    setPauseFocus(0);
    _volDragging = true;
    applyPauseVolumeFromPointer(e.x);
  });
  pauseFsBtn =
      applyTextShadow(text("FULLSCREEN", makeTextStyle(FONTS.ui, 23, TEXT_COLORS.muted, 2)));
  pauseFsHit = target(48, [this](const PointerEvent&) {
    setPauseFocus(1);
    togglePauseFullscreen();
  });
  pauseQuitBtn = applyTextShadow(text("QUIT", makeTextStyle(FONTS.ui, 23, TEXT_COLORS.muted, 2)));
  pauseQuitHit = target(48, [this](const PointerEvent&) {
    setPauseFocus(2);
    quitToTitle();
  });
  pauseHint = applyTextShadow(
      text("↑↓  ·  ←→ / A  ·  ESC / START", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.hint, 2)));

  auto& pointer = game().input().pointer;
  // Moves change the volume only while a drag is running and the game is paused.
  listeners().add(pointer.pointermove, [this](const PointerEvent& e) {
    if (_volDragging && isPaused) applyPauseVolumeFromPointer(e.x);
  });
  // A release anywhere ends the drag, outside the window too.
  listeners().add(pointer.pointerup, [this](const PointerEvent&) { _volDragging = false; });
  listeners().add(pointer.pointerupoutside, [this](const PointerEvent&) { _volDragging = false; });

  // Laying out once here gives the pointer mapping and the focus ring valid positions before the
  // first pause.
  layoutPause();
}

// Everything is placed relative to the screen centre. The stored track and row positions are what
// the pointer mapping and the focus ring read.
void PlayScene::layoutPause() {
  if (!pauseRoot) return;
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  const float cx = w / 2, cy = h / 2;
  pauseDim->setDisplaySize(w, h);
  pauseLabel->setPosition(cx, cy - 100);
  pauseVolLabel->setPosition(cx, cy - 40);
  _volTrackLeft = cx - kTrackW / 2;
  _volTrackY = cy - 6;
  pauseVolTrackBg->setPosition(_volTrackLeft, _volTrackY);
  pauseVolFill->setPosition(_volTrackLeft, _volTrackY);
  pauseVolHit->setPosition(cx, cy - 20);
  pauseVolPct->setPosition(_volTrackLeft + kTrackW + 14, _volTrackY);
  _fsRowY = cy + 48;
  _quitRowY = cy + 104;
  pauseFsBtn->setPosition(cx, _fsRowY);
  pauseFsHit->setPosition(cx, _fsRowY);
  pauseQuitBtn->setPosition(cx, _quitRowY);
  pauseQuitHit->setPosition(cx, _quitRowY);
  pauseHint->setPosition(cx, cy + 158);
  syncPauseVolumeUi();
  syncPauseFullscreenLabel();
  syncPauseFocusUi();
}

void PlayScene::syncPauseVolumeUi() {
  if (!pauseRoot) return;
  const float v = Sound.getMasterVolume();
  // The fill keeps at least 2 px so it stays visible at zero. For v = 0.5 the knob sits 110 px
  // into the track and the text reads "50%".
  pauseVolFill->setDisplaySize(std::max(2.f, kTrackW * v), kTrackH);
  pauseVolKnob->setPosition(_volTrackLeft + kTrackW * v, _volTrackY);
  pauseVolPct->setText(std::to_string(std::lround(100.0 * v)) + "%");
}

void PlayScene::syncPauseFullscreenLabel() {
  if (pauseFsBtn) pauseFsBtn->setText(game().scale().isFullscreen() ? "WINDOWED" : "FULLSCREEN");
}

void PlayScene::setPauseFocus(int index) {
  // Wraps both ways, so -1 becomes 2 and 3 becomes 0.
  pauseFocus = ((index % 3) + 3) % 3;
  syncPauseFocusUi();
}

void PlayScene::syncPauseFocusUi() {
  if (!pauseRoot) return;
  struct Ring {
    float y, radius;
  };
  // Each entry holds the ring centre y and radius for one row, indexed by focus.
  const Ring rings[] = {{_volTrackY - 10, 96}, {_fsRowY, 58}, {_quitRowY, 52}};
  drawFocusHex(*pauseFocusRing, game().scale().width() / 2.f, rings[pauseFocus].y,
               rings[pauseFocus].radius);
  Text* items[] = {pauseVolLabel, pauseFsBtn, pauseQuitBtn};
  for (int i = 0; i < 3; ++i)
    items[i]->setColor(i == pauseFocus ? TEXT_COLORS.focused : TEXT_COLORS.muted);
  const bool volume = pauseFocus == 0;
  pauseVolTrackBg->setStrokeStyle(1, volume ? kFocusStroke : kTrackStroke, volume ? 0.95f : 0.8f);
  pauseVolKnob->setStrokeStyle(2, volume ? kFocusStroke : kKnobStroke, 0.95f);
}

void PlayScene::setPauseVolume(double volume) {
  // A volume above zero also lifts a mute.
  if (Sound.setMasterVolume(volume) > 0 && Sound.isMuted()) Sound.setMuted(false);
  syncPauseVolumeUi();
}

void PlayScene::nudgePauseVolume(double delta) {
  if (delta != 0) setPauseVolume(Sound.getMasterVolume() + delta);
}

void PlayScene::applyPauseVolumeFromPointer(float pointerX) {
  // Maps the pointer linearly across the track and clamps it, for example 55 px in gives 0.25, and
  // anywhere left of the track gives 0.
  setPauseVolume(std::clamp((pointerX - _volTrackLeft) / kTrackW, 0.f, 1.f));
}

void PlayScene::togglePauseFullscreen() {
  // The label follows through the resize that the switch causes.
  game().scale().toggleFullscreen();
}

void PlayScene::setPaused(bool paused) {
  // Does nothing after game over or when the state would not change.
  if (gameOver || isPaused == paused) return;
  isPaused = paused;
  pauseRoot->setVisible(paused);
  _volDragging = false;
  // Clears the drag and the latches so input held when switching cannot act in the new state.
  // Opening always focuses the volume row.
  _volPadLeftLatch = _volPadRightLatch = false;
  _menuConfirmLatch = false;
  _menuPadYLatch = 0;
  if (paused) pauseFocus = 0;
  layoutPause();
  // Physics, music and sounds pause and resume together.
  if (paused) {
    physics().pause();
    setMusicPaused(true);
    Sound.pause();
  } else {
    physics().resume();
    setMusicPaused(false);
    Sound.unpause();
  }
}

void PlayScene::togglePause() {
  setPaused(!isPaused);
}

void PlayScene::updatePauseInput(double deltaMs) {
  const bool start = isStartPressed(firstGamepad(*this));
  // The pause key uses justDown, while Start is edge-detected with the latch so holding it toggles
  // only once.
  const bool toggle = keys.pause.justDown() || (start && !_pauseStartLatch);
  _pauseStartLatch = start;
  if (toggle) togglePause();
  // Menu input runs only while paused, including on the frame that opened the menu.
  if (!isPaused) return;
  updatePauseNavInput();
  updatePauseVolumeInput(deltaMs);
  updatePauseActivateInput();
}

void PlayScene::pauseWhenAway() {
  InputSystem& input = game().input();
  // A lost pad counts only while no key is down, so a keyboard player is not paused.
  const bool padLost = input.gamepads.firstPadLost() && !input.keyboard.anyDown();
  if ((input.focusLost() || padLost) && !gameOver) setPaused(true);
}

void PlayScene::updatePauseNavInput() {
  const MenuSteps steps = readMenuSteps();
  if (steps.up) setPauseFocus(pauseFocus - 1);
  if (steps.down) setPauseFocus(pauseFocus + 1);
}

void PlayScene::updatePauseVolumeInput(double deltaMs) {
  // Presses on other rows are read too, so they cannot act later on this one.
  const bool left = keys.left.justDown() | keys.leftArrow.justDown();
  const bool right = keys.right.justDown() | keys.rightArrow.justDown();
  if (pauseFocus != 0) return;

  const Gamepad* pad = firstGamepad(*this);
  // A pad direction steps once per press through its latch and also drives the continuous slide
  // while held.
  const bool padLeft = pad && pad->left(), padRight = pad && pad->right();
  const bool padStepLeft = padLeft && !_volPadLeftLatch;
  const bool padStepRight = padRight && !_volPadRightLatch;
  _volPadLeftLatch = padLeft;
  _volPadRightLatch = padRight;

  double delta = 0;
  if (left || padStepLeft) delta -= kVolumeStep;
  if (right || padStepRight) delta += kVolumeStep;
  double u = gamepadAxisX(pad);
  if (keys.left.isDown() || keys.leftArrow.isDown() || padLeft) u -= 1;
  if (keys.right.isDown() || keys.rightArrow.isDown() || padRight) u += 1;
  // The clamp keeps a key and a stick held together from sliding faster than either one. On a
  // key's first frame, the 0.05 step and the slide both apply.
  u = std::clamp(u, -1.0, 1.0);
  if (u != 0) delta += u * kVolumeSlidePerSec * deltaMs / 1000;
  nudgePauseVolume(delta);
}

void PlayScene::updatePauseActivateInput() {
  // Read before the focus check for the same reason as the volume taps.
  const bool key = keys.confirm.justDown() | keys.siphon.justDown();
  if (pauseFocus == 0) return;  // the volume row has no activation
  const bool a = isConfirmPressed(firstGamepad(*this));
  const bool activate = key || (a && !_menuConfirmLatch);
  _menuConfirmLatch = a;
  if (!activate) return;
  // Focus 1 toggles fullscreen and focus 2 quits.
  if (pauseFocus == 1)
    togglePauseFullscreen();
  else
    quitToTitle();
}

}  // namespace korv
