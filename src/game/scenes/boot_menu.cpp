// The title menu: input status and the locked state, focus over the three hexes, the START
// pulse, keyboard and pad input with the armed confirm, fullscreen and starting a run.
#include <algorithm>

#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/tween.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/console/game_console.h"
#include "game/render/effects.h"
#include "game/scenes/boot_scene.h"
#include "game/telemetry/telemetry.h"

namespace korv {
namespace {

// Position of `id` in BOOT_MENU, which is the value bootFocus holds; -1 when the id is not listed.
int menuIndex(std::string_view id) {
  auto it = std::find(BOOT_MENU.begin(), BOOT_MENU.end(), id);
  return it == BOOT_MENU.end() ? -1 : static_cast<int>(it - BOOT_MENU.begin());
}

}  // namespace

// setColor runs only when the colour actually changes, so repeated syncs with the same colour
// leave the text alone.
void recolor(Text* text, Rgb color) {
  if (text->style().color != color) text->setColor(color);
}

bool BootScene::consoleBlocksMenu() const { return isConsoleOpen(); }

// Called on gamepad connect and disconnect, on every cap poll and after a test override. An
// override in capsOverride wins over what the probe detects.
void BootScene::refreshInputStatus() {
  _caps = capsOverride.value_or(detectInputCaps(*this));
  navHint->setVisible(true);
  if (!_caps.canPlay) {
    recolor(statusText, TEXT_COLORS.blocking);
    statusText->setText(LOCKED_TEXT);
    hint->setText("");
    hint->setVisible(false);
    hintHit->disableInteractive();
    // START cannot hold focus while play is locked (setBootFocusId refuses it), so the focus moves
    // to OPTIONS.
    if (focusId() == "start") bootFocus = menuIndex("options");
  } else {
    hint->setText("START");
    hint->setVisible(true);
    const float side = BOOT_MENU_TABLE.targetSize;
    // With a panel open the START target stays disabled; setMenuChromeInteractive enables it again
    // when the panel closes.
    if (_panel.empty()) hintHit->setInteractive(-side / 2, -side / 2, side, side, true);
    if (_caps.dualAxisGamepad) {
      recolor(statusText, TEXT_COLORS.positive);
      statusText->setText(GAMEPAD_READY_TEXT);
    } else {
      recolor(statusText, TEXT_COLORS.gold);
      statusText->setText(_caps.keyboard ? INPUT_HINT_TEXT : "");
    }
  }
  syncBootFocusUi();
}

void BootScene::setBootFocusId(std::string_view id) {
  const int index = menuIndex(id);
  // Unknown ids, and START while play is locked, leave the focus unchanged and the UI unsynced.
  if (index < 0 || (id == "start" && !_caps.canPlay)) return;
  bootFocus = index;
  syncBootFocusUi();
}

// Looks up the current focus's row in BOOT_NAV and follows the row's neighbour for the direction.
// Any other direction string targets the current focus.
void BootScene::moveBootFocus(std::string_view direction) {
  auto row = std::find_if(BOOT_NAV.begin(), BOOT_NAV.end(),
                          [this](const BootNavRow& r) { return r.from == focusId(); });
  if (row == BOOT_NAV.end()) return;
  const bool back = direction == "left" || direction == "up";
  std::string_view target = direction == "left"    ? row->left
                            : direction == "right" ? row->right
                            : direction == "up"    ? row->up
                            : direction == "down"  ? row->down
                                                   : focusId();
  // A locked START is stepped over: left or up lands on OPTIONS, right or down lands on READ.
  if (target == "start" && !_caps.canPlay) target = back ? "options" : "read";
  setBootFocusId(target);
}

bool BootScene::startPulseWanted() const {
  return _caps.canPlay && focusId() == "start" && _panel.empty();
}

void BootScene::setStartPulse(bool running) {
  // Does nothing when the pulse is already in the requested state; it counts as running only while
  // the tween id is non-zero and that tween is still active.
  if (running == (hintTween != 0 && tweens().isActive(hintTween))) return;
  if (!running) {
    tweens().stop(hintTween);
    hintTween = 0;
    hint->setAlpha(1);
    return;
  }
  hint->setAlpha(1);
  // Fades the hint from 1 to 0.3 and back, with no end (repeat -1), until it is stopped.
  hintTween = tweens()
                  .add({.target = hint,
                        .alpha = 0.3f,
                        .durationMs = BOOT_MENU_TABLE.pulseMs,
                        .yoyo = true,
                        .repeat = -1})
                  .id();
}

void BootScene::syncBootFocusUi() {
  const bool start = focusId() == "start";
  bootFocusRing->setVisible(_panel.empty());
  if (_panel.empty()) {
    // The ring is drawn around the START hint, the OPTIONS label, or otherwise the READ label.
    const GameObject* at = start                    ? static_cast<GameObject*>(hint)
                           : focusId() == "options" ? static_cast<GameObject*>(optionsLabel)
                                                    : static_cast<GameObject*>(readLabel);
    drawFocusHex(*bootFocusRing, at->x, at->y, BOOT_MENU_TABLE.ringRadius);
  }
  // The hint is recoloured only when play is possible; while play is locked its text is empty.
  if (_caps.canPlay) recolor(hint, start ? TEXT_COLORS.focused : TEXT_COLORS.muted);
  // While a panel is open the pulse is held (the chrome tweens own the hint's alpha).
  if (_panel.empty()) setStartPulse(startPulseWanted());
  recolor(optionsLabel, focusId() == "options" ? TEXT_COLORS.focused : TEXT_COLORS.muted);
  recolor(readLabel, focusId() == "read" ? TEXT_COLORS.focused : TEXT_COLORS.muted);
  recolor(fsBtn, TEXT_COLORS.muted);
}

void BootScene::activateBootFocus() {
  // Ignored while the console is open, once a run has started, or while a panel is open.
  if (consoleBlocksMenu() || _started || !_panel.empty()) return;
  const std::string_view id = focusId();
  if (id == "start")
    startGame();
  else if (id == "options")
    openOptionsPanel();
  else
    openReadPanel();
}

void BootScene::startGame() {
  // The telemetry consent panel blocks starting. Caps are detected again at the press, so stale
  // caps cannot start a locked run.
  if (_started || consoleBlocksMenu() || _panel == "telemetry") return;
  _caps = capsOverride.value_or(detectInputCaps(*this));
  if (!_caps.canPlay) {
    refreshInputStatus();
    return;
  }
  clearPanel();
  // Set before the scene switch, so later menu input and clicks on the targets are ignored.
  _started = true;
  Sound.resumeContext();
  beginCrossfade();
  scene.start("play");
}

void BootScene::toggleBootFullscreen() {
  Sound.resumeContext();
  enterSplash();
  game().scale().toggleFullscreen();
  syncFullscreenLabel();
}

void BootScene::syncFullscreenLabel() {
  fsBtn->setText(game().scale().isFullscreen() ? "WINDOWED" : "FULLSCREEN");
  // The hit box is the label width plus 36, but never under 160, by 44 tall; a 150 px label gives
  // 186.
  const float w = std::max(160.f, fsBtn->width() + 36), h = 44;
  fsHit->setDisplaySize(w, h);
  // The box reaches left and up from the anchor, matching the button's (1, 1) origin at the
  // bottom-right corner.
  fsHit->setInteractive(-w, -h, w, h, true);
  if (_opt) syncOptFocusUi();
}

void BootScene::scheduleGameStartOnMenu() {
  // Sent at most once per program run, and only with telemetry on and consent given.
  if (telemetry().telemetryAvailable()) time().delayedCall(0, [] { telemetry().sendGameStart(); });
}

void BootScene::updateBootMenuInput() {
  if (consoleBlocksMenu() || _started) return;
  if (!_panel.empty()) {
    updatePanelInput();
    return;
  }
  BootKeys& k = bootKeys;
  if (k.fullscreen.justDown()) toggleBootFullscreen();

  // Up is handled on its own, while left, right and down are exclusive in that order. Up and left
  // pressed in the same frame therefore both move the focus.
  const BootSteps steps = readBootSteps();
  if (steps.up) moveBootFocus("up");
  if (steps.left)
    moveBootFocus("left");
  else if (steps.right)
    moveBootFocus("right");
  else if (steps.down)
    moveBootFocus("down");

  const Gamepad* pad = firstGamepad(*this);
  const bool a = isConfirmPressed(pad);
  // A bitwise or, so both justDown latches are read every frame.
  const bool keyPress = k.confirm.justDown() | k.space.justDown();
  if (!_bootConfirmArmed) {
    // A confirm still held from the previous screen waits for its release.
    _bootConfirmArmed = !a && !k.confirm.isDown() && !k.space.isDown();
    // Records A's state while disarmed, so a pad button still held when the menu arms does not
    // count as a fresh press.
    _menuConfirmLatch = a;
    return;
  }
  // Keys act on justDown; the pad's A acts only on its rising edge against the latch.
  const bool activate = keyPress || (a && !_menuConfirmLatch);
  _menuConfirmLatch = a;
  if (activate) activateBootFocus();
}

}  // namespace korv
