// Panels over the title: the slide-in and slide-out transitions they share, the title moving
// to the top and the menu fading while one is open, and the empty panel that stands in for
// OPTIONS and READ until their contents exist.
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

namespace korv {
namespace {

constexpr float kTitleTopScale = 0.62f, kSubTopScale = 0.88f;

}  // namespace

std::vector<GameObject*> BootScene::menuChromeTargets() {
  return {hint, optionsLabel, readLabel, navHint, statusText, menuHexGfx, bootFocusRing};
}

void BootScene::setMenuChromeInteractive(bool on) {
  const float side = BOOT_MENU_TABLE.targetSize;
  for (Rectangle* r : {hintHit, optionsHit, readHit}) {
    if (on && (r != hintHit || _caps.canPlay))
      r->setInteractive(-side / 2, -side / 2, side, side, true);
    else
      r->disableInteractive();
  }
}

float BootScene::panelSlideFromX(std::string_view side) {
  const float w = static_cast<float>(game().scale().width());
  return (side == "left" ? -1 : 1) * BOOT_MENU_TABLE.slideFrac * w;
}

void BootScene::killPanelTweens() {
  for (TweenId id : _panelTweens) tweens().stop(id);
  _panelTweens.clear();
}

void BootScene::destroyPanelNodes() {
  for (GameObject* node : _panelNodes) node->destroy();
  _panelNodes.clear();
  _panelRoot = nullptr;
  _placeholder = {};
  _panelListeners.reset();
}

Container* BootScene::beginPanelTransition(std::string_view side) {
  const BootMenuTable& t = BOOT_MENU_TABLE;
  killPanelTweens();
  destroyPanelNodes();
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

  _panelRoot = add<Container>();
  _panelRoot->setDepth(10);
  _panelRoot->setAlpha(0);
  _panelRoot->x = panelSlideFromX(side);
  _panelNodes.push_back(_panelRoot);
  track(tweens().add({.target = _panelRoot,
                      .x = 0.f,
                      .alpha = 1.f,
                      .durationMs = t.openMs,
                      .ease = Ease::CubicEaseOut}));
  return _panelRoot;
}

void BootScene::closePanel() {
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
  track(tweens().addCounter(
      0, 1, t.closeMs, Ease::CubicEaseIn,
      [this](double v) {
        for (GameObject* o : menuChromeTargets()) o->setAlpha(static_cast<float>(v));
      },
      [this] { clearPanel(); }));
}

void BootScene::clearPanel() {
  killPanelTweens();
  destroyPanelNodes();
  _panel.clear();
  _panelClosing = false;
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

void BootScene::openPlaceholderPanel(std::string_view id) {
  if (!_panel.empty()) return;
  Container* root = beginPanelTransition(id == "options" ? "left" : "right");
  _panel = std::string(id);
  _panelBackLatch = true;  // a B still held waits for its release

  _placeholder.box = root->create<Graphics>();
  _placeholder.heading = &applyLabelStyle(*root->create<Text>(
      game().fonts(), 0.f, 0.f, id == "options" ? "OPTIONS" : "READ", LABEL_TEXT_STYLE));
  _placeholder.heading->setOrigin(0.5f, 0.5f);
  _placeholder.back =
      applyTextShadow(root->create<Text>(game().fonts(), 0.f, 0.f, "ESC / B  ·  BACK",
                                         makeTextStyle(FONTS.ui, 16, TEXT_COLORS.hint, 2)));
  _placeholder.back->setOrigin(0.5f, 0.5f);
  layoutPanel();
}

void BootScene::layoutPanel() {
  if (!_placeholder.box) return;
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  // Below the title and sub at the top, above the credits.
  const float top = BOOT_LAYOUT.subTopY + 40, bottom = h - 110;
  const float bw = std::min(560.f, w - 48), bh = std::max(120.f, bottom - top);
  const float cx = w / 2, cy = top + bh / 2;
  Graphics& g = *_placeholder.box;
  g.clear();
  g.fillStyle(0x0E1824, 0.92f).fillRoundedRect(cx - bw / 2, top, bw, bh, 14);
  g.lineStyle(2, COLORS.playerGlow, 0.45f).strokeRoundedRect(cx - bw / 2, top, bw, bh, 14);
  _placeholder.heading->setPosition(cx, top + 40);
  _placeholder.back->setPosition(cx, cy + bh / 2 - 30);
}

void BootScene::updatePanelInput() {
  if (_panelClosing) return;
  const Gamepad* pad = firstGamepad(*this);
  const bool b = pad && pad->B();
  const bool back = bootKeys.back.justDown() || (b && !_panelBackLatch);
  _panelBackLatch = b;
  if (back) closePanel();
}

}  // namespace korv
