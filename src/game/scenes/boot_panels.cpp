// Panels over the title: the slide-in and slide-out transitions they share, the title moving
// to the top and the menu fading while one is open, and the input steps they all read.
#include <algorithm>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/gamepad.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/tween.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/globals.h"
#include "game/scenes/panel_dumps.h"
#include "game/scenes/read_texts.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/prompt.h"

namespace korv {
namespace {

// Scales of the title and subtitle while they sit at the top with a panel open.
constexpr float kTitleTopScale = 0.62f, kSubTopScale = 0.88f;

}  // namespace

// The menu elements faded out when a panel opens and faded back in when it closes.
std::vector<GameObject*> BootScene::menuChromeTargets() {
  return {hint, optionsLabel, readLabel, navHint, statusText, menuHexGfx, bootFocusRing};
}

// With `on` true, OPTIONS and READ are always enabled, but START only when play is possible; with
// `on` false all three are disabled.
void BootScene::setMenuChromeInteractive(bool on) {
  const float side = BOOT_MENU_TABLE.targetSize;
  for (Rectangle* r : {hintHit, optionsHit, readHit}) {
    if (on && (r != hintHit || _caps.canPlay))
      r->setInteractive(-side / 2, -side / 2, side, side, true);
    else
      r->disableInteractive();
  }
}

// Start or end x of a panel: a slideFrac share of the width, negative for "left". With slideFrac
// 0.25 and a width of 1280 this gives -320 or 320.
float BootScene::panelSlideFromX(std::string_view side) {
  const float w = static_cast<float>(game().scale().width());
  return (side == "left" ? -1 : 1) * BOOT_MENU_TABLE.slideFrac * w;
}

void BootScene::killPanelTweens() {
  // Stopping every tracked tween keeps an open and a close from driving the same targets at once.
  for (TweenId id : _panelTweens) tweens().stop(id);
  _panelTweens.clear();
}

void BootScene::destroyPanelNodes() {
  // Also drops the per-panel state and its listeners, so layoutPanel and the dumps see no panel.
  for (GameObject* node : _panelNodes) node->destroy();
  _panelNodes.clear();
  _panelRoot = nullptr;
  _opt.reset();
  _read.reset();
  _telemetry.reset();
  _volDragging = false;
  _panelListeners.reset();
}

Container* BootScene::beginPanelTransition(std::string_view side) {
  const BootMenuTable& t = BOOT_MENU_TABLE;
  // Old tweens are stopped before the nodes they may target are destroyed.
  killPanelTweens();
  destroyPanelNodes();
  // Opening a panel during a close cancels that close.
  _panelClosing = false;
  bootFocusRing->setVisible(false);
  setMenuChromeInteractive(false);
  setStartPulse(false);

  auto track = [this](Tween& tween) { _panelTweens.push_back(tween.id()); };
  track(tweens().add({.target = title,
                      .y = BOOT_LAYOUT.titleTopY,
                      .scale = kTitleTopScale,
                      .durationMs = t.openMs,
                      .ease = Ease::CubicEaseOut}));
  track(tweens().add({.target = sub,
                      .y = BOOT_LAYOUT.subTopY,
                      .scale = kSubTopScale,
                      .durationMs = t.openMs,
                      .ease = Ease::CubicEaseOut}));
  for (GameObject* o : menuChromeTargets())
    track(tweens().add(
        {.target = o, .alpha = 0.f, .durationMs = t.chromeFadeMs, .ease = Ease::CubicEaseOut}));

  // The new panel starts transparent, one slide offset away, and tweens to x 0 and full alpha.
  // Depth 10 keeps it above the menu, whose elements use depths of 2 or less.
  _panelRoot = add<Container>();
  _panelRoot->setDepth(10);
  _panelRoot->setAlpha(0);
  _panelRoot->x = panelSlideFromX(side);
  // Kept in _panelNodes so destroyPanelNodes frees it along with the panel's contents.
  _panelNodes.push_back(_panelRoot);
  track(tweens().add({.target = _panelRoot,
                      .x = 0.f,
                      .alpha = 1.f,
                      .durationMs = t.openMs,
                      .ease = Ease::CubicEaseOut}));
  return _panelRoot;
}

void BootScene::closePanel() {
  // Repeated close requests during a running close are ignored.
  if (_panel.empty() || _panelClosing) return;
  const BootMenuTable& t = BOOT_MENU_TABLE;
  const float h = static_cast<float>(game().scale().height());
  _panelClosing = true;
  killPanelTweens();
  auto track = [this](Tween& tween) { _panelTweens.push_back(tween.id()); };
  if (_panelRoot)
    track(tweens().add({.target = _panelRoot,
                        .x = panelSlideFromX(_panel == "options" ? "left" : "right"),
                        .alpha = 0.f,
                        .durationMs = t.closeMs,
                        .ease = Ease::CubicEaseIn}));
  track(tweens().add({.target = title,
                      .y = titleHomeY(h),
                      .scale = 1.f,
                      .durationMs = t.closeMs,
                      .ease = Ease::CubicEaseIn}));
  track(tweens().add({.target = sub,
                      .y = subHomeY(h),
                      .scale = 1.f,
                      .durationMs = t.closeMs,
                      .ease = Ease::CubicEaseIn}));
  // One counter brings the whole menu back and ends the close.
  for (GameObject* o : menuChromeTargets()) o->setAlpha(0);
  // The counter sets the same alpha on every menu element each step. When it completes, clearPanel
  // destroys the panel and snaps the menu back to its rest state.
  track(tweens().addCounter(
      0, 1, t.closeMs, Ease::CubicEaseIn,
      [this](double v) {
        for (GameObject* o : menuChromeTargets()) o->setAlpha(static_cast<float>(v));
      },
      [this] { clearPanel(); }));
}

void BootScene::clearPanel() {
  // Also reached directly from startGame, which skips the close animation.
  killPanelTweens();
  destroyPanelNodes();
  _panel.clear();
  _panelClosing = false;
  // restoreMenuChrome sets the title positions and alphas outright, so a close cut short still
  // ends at rest.
  restoreMenuChrome();
  syncBootFocusUi();
}

void BootScene::restoreMenuChrome() {
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  title->setPosition(w / 2, titleHomeY(h));
  title->setScale(1);
  sub->setPosition(w / 2, subHomeY(h));
  sub->setScale(1);
  for (GameObject* o : menuChromeTargets()) o->setAlpha(1);
  setMenuChromeInteractive(true);
}

void BootScene::layoutPanel() {
  // Lays out only the panels that currently exist.
  if (_opt) layoutOptionsPanel();
  if (_read) layoutReadPanel();
  if (_telemetry) layoutTelemetryConsentPanel();
}

BootSteps BootScene::readBootSteps() {
  BootKeys& k = bootKeys;
  const Gamepad* pad = firstGamepad(*this);
  const int navY = gamepadNavY(pad), navX = gamepadNavX(pad);
  // Non-short-circuit ors: every latch read is consumed.
  BootSteps s;
  // A stick step counts only when the stick moves to -1 from a latched value of 0 or more. With a
  // latch of 0 and navY -1 this gives one step; holding the stick keeps the latch at -1, so no
  // further steps follow.
  s.up = (k.up.justDown() | k.upArrow.justDown()) || (navY == -1 && _menuPadYLatch >= 0);
  s.down = (k.down.justDown() | k.downArrow.justDown()) || (navY == 1 && _menuPadYLatch <= 0);
  s.keyLeft = k.left.justDown() | k.leftArrow.justDown();
  s.keyRight = k.right.justDown() | k.rightArrow.justDown();
  s.left = s.keyLeft || (navX == -1 && _bootPadXLatch >= 0);
  s.right = s.keyRight || (navX == 1 && _bootPadXLatch <= 0);
  // The latches update on every read, whether from the menu or a panel, so an axis held across an
  // open or close does not step again.
  _menuPadYLatch = navY;
  _bootPadXLatch = navX;
  return s;
}

bool BootScene::readPanelConfirm() {
  const bool a = isConfirmPressed(firstGamepad(*this));
  const bool key = bootKeys.confirm.justDown() | bootKeys.space.justDown();
  // Shares _menuConfirmLatch with the menu, so an A held from the press that opened the panel does
  // not confirm inside it.
  const bool confirm = key || (a && !_menuConfirmLatch);
  _menuConfirmLatch = a;
  return confirm;
}

std::string_view BootScene::panelFocusId() const {
  if (_panel == "options") return OPTIONS_ITEMS[_optFocus];
  if (_panel == "read") return READ_ITEMS[_readFocus];
  // Telemetry focus 0 is "name"; any other value is "play".
  if (_panel == "telemetry") return _telemetryFocus == 0 ? "name" : "play";
  return "";
}

bool BootScene::panelTakesPointer() const {
  return !_panel.empty() && !_panelClosing && !consoleBlocksMenu();
}

void BootScene::askCallsign(std::function<void()> then) {
  PromptDialog* prompt = hostServices().prompt;
  // Without telemetry or a prompt service nothing opens, and `then` never runs.
  if (!telemetry().telemetryAvailable() || !prompt) return;
  prompt->open(CALLSIGN_PROMPT, telemetry().getCallsign(),
               [then = std::move(then)](std::optional<std::string> answer) {
                 if (!answer) return;  // cancelled: nothing changes
                 telemetry().setCallsign(*answer);
                 // `then` runs only after a non-cancelled answer has been stored as the callsign.
                 then();
               });
}

void BootScene::updatePanelInput() {
  if (_panelClosing) return;
  const BootSteps steps = readBootSteps();
  if (_panel == "telemetry") {
    updateConsentInput(steps);  // neither Esc nor B leaves this one
    return;
  }
  const Gamepad* pad = firstGamepad(*this);
  const bool b = pad && pad->B();
  // Esc acts on justDown; B acts only on its rising edge against _panelBackLatch.
  const bool back = bootKeys.back.justDown() || (b && !_panelBackLatch);
  _panelBackLatch = b;
  if (back) {
    closePanel();
    return;
  }
  if (_panel == "options") updateOptionsInput(steps);
  if (_panel == "read") updateReadInput(steps);
}

nlohmann::json panelSlideJson(const BootScene& boot) {
  // Null when no panel root exists, for example after clearPanel.
  if (!boot._panelRoot) return nullptr;
  return {{"x", boot._panelRoot->x}, {"alpha", boot._panelRoot->alpha}};
}

}  // namespace korv
