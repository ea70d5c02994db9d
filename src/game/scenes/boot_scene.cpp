// The title screen's building, per-frame loop, layout and background: the drifting hex
// field, the two pulsing outlines and the three menu hexes.
#include "game/scenes/boot_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/telemetry/telemetry.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

// Fill of all three menu hexes and stroke of the two side hexes; the START hex uses the player
// glow colour.
constexpr Rgb kMenuHexFill = 0x0E1824, kSideHexStroke = 0x5A6A80;

}  // namespace

// Every field is reset because create runs again each time the scene restarts.
void BootScene::create() {
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  camera().backgroundColor = COLORS.bg;
  _started = false;
  _bootTime = 0;
  _caps = {};
  // Index 1 of BOOT_MENU.
  bootFocus = 1;
  _menuPadYLatch = _bootPadXLatch = 0;
  // Starting latched and disarmed means a confirm carried over from the previous screen cannot
  // activate the menu.
  _menuConfirmLatch = true;
  _bootConfirmArmed = false;
  _panel.clear();
  _panelClosing = false;
  _panelRoot = nullptr;
  _panelNodes.clear();  // the scene's restart already freed them
  _opt.reset();
  _read.reset();
  _telemetry.reset();
  _optFocus = 0;
  _volDragging = false;
  _readFocus = 0;
  _readSection = "game";
  _quoteIndex = _enemyIndex = 0;
  _telemetryFocus = 0;
  _panelListeners.reset();
  _panelTweens.clear();
  _capPollMs = 0;
  hintTween = 0;

  // Layer order by depth: background 0, hex field 0.5, pulsing outlines 1, menu hexes 1.4, focus
  // ring 1.5, texts and hit targets 2.
  bgGfx = addGraphics();
  bgGfx->setDepth(0);
  hexGfx = addGraphics();
  hexGfx->setDepth(0.5f);
  // The field only drifts: rasterised once, then drawn moved by whole pixels.
  hexGfx->setCacheAsBitmap(true);
  bootFxGfx = addGraphics();
  bootFxGfx->setDepth(1);
  menuHexGfx = addGraphics();
  menuHexGfx->setDepth(1.4f);
  rebuildBootHexLayer(w, h);
  drawBootBase(w, h);
  drawBootFx(w, h, 0);

  // createTexts must come before layoutMenuHexes and refreshInputStatus, which position and set
  // the text objects it creates.
  createTexts(w, h);
  syncFullscreenLabel();
  layoutMenuHexes(w, h);
  wireInput();
  refreshInputStatus();
  syncBootFocusUi();

  // Desktop audio needs no first gesture: the title bed starts at once.
  enterSplash();
  // While telemetry consent is pending, the consent panel opens instead of the game-start report
  // being scheduled.
  if (telemetry().needsTelemetryConsent())
    openTelemetryConsentPanel();
  else
    scheduleGameStartOnMenu();
}

Rectangle* BootScene::addTarget(float w, float h, std::string_view id) {
  // An almost invisible rectangle (alpha 0.001) used as a click target, with its hit area centred
  // on its position.
  Rectangle* r = add<Rectangle>(0.f, 0.f, w, h, 0x000000, 0.001f);
  r->setDepth(2);
  r->setInteractive(-w / 2, -h / 2, w, h, true);
  r->on("pointerdown", [this, id](const PointerEvent&) {
    // Clicks are ignored while the console or a panel is open; otherwise the click moves the focus
    // to this target and activates it in one step.
    if (consoleBlocksMenu() || !_panel.empty()) return;
    setBootFocusId(id);
    activateBootFocus();
  });
  return r;
}

void BootScene::createTexts(float w, float h) {
  auto text = [this](float x, float y, const char* content, const TextStyle& style) {
    Text* t = addText(x, y, content, style);
    t->setOrigin(0.5f, 0.5f);
    t->setDepth(2);
    return t;
  };
  title = text(w / 2, h / 2 + BOOT_LAYOUT.titleY, "KORVANITE",
               makeTextStyle(FONTS.display, 72, TEXT_COLORS.title));
  applyTextGlow(*title, GLOW_HEADINGS.titleScreen);
  sub = applyTextShadow(text(w / 2, h / 2 + BOOT_LAYOUT.subY,
                             "SHOOT  ·  STACK  ·  SHIELD  ·  SURVIVE",
                             makeTextStyle(FONTS.ui, 21, TEXT_COLORS.muted, 4)));
  TextStyle status = makeTextStyle(FONTS.ui, 21, TEXT_COLORS.gold);
  status.align = TextAlign::Center;
  status.lineSpacing = 10;
  // The wrap width is capped at 560 and otherwise is the width minus 48; a 500 px screen gives
  // 452.
  status.wordWrapWidth = std::min(560.f, w - 48);
  statusText =
      applyTextShadow(text(w / 2, h / 2 + BOOT_LAYOUT.statusY, "", status), TEXT_COLORS.goldShadow);

  bootFocusRing = addGraphics();
  bootFocusRing->setDepth(1.5f);
  bootFocusRing->setVisible(false);

  const float side = BOOT_MENU_TABLE.targetSize;
  hint = applyTextShadow(
      text(w / 2, h / 2 + BOOT_LAYOUT.hintY, "", makeTextStyle(FONTS.ui, 27, TEXT_COLORS.focused)));
  hintHit = addTarget(side, side, "start");
  optionsLabel =
      applyTextShadow(text(0, 0, "OPTIONS", makeTextStyle(FONTS.ui, 22, TEXT_COLORS.muted, 2)));
  optionsHit = addTarget(side, side, "options");
  readLabel =
      applyTextShadow(text(0, 0, "READ", makeTextStyle(FONTS.ui, 22, TEXT_COLORS.muted, 2)));
  readHit = addTarget(side, side, "read");
  navHint = applyTextShadow(
      text(0, 0, "←→ SELECT  ·  A / ENTER", makeTextStyle(FONTS.ui, 16, TEXT_COLORS.hint, 2)));

  credits = createCredits(*this, {.depth = 2});
  layoutCredits(credits, h);

  fsBtn = applyTextShadow(
      text(w - 24, h - 24, "FULLSCREEN", makeTextStyle(FONTS.ui, 23, TEXT_COLORS.muted)));
  fsBtn->setOrigin(1, 1);
  // The 160 by 44 hit box matches the starting label; syncFullscreenLabel resizes it to fit the
  // text.
  fsHit = add<Rectangle>(w - 24, h - 24, 160.f, 44.f, 0x000000, 0.001f);
  fsHit->setOrigin(1, 1);
  fsHit->setDepth(2);
  fsHit->setInteractive(-160, -44, 160, 44, true);
  fsHit->on("pointerdown", [this](const PointerEvent&) {
    if (!consoleBlocksMenu()) toggleBootFullscreen();
  });
}

void BootScene::wireInput() {
  auto& kb = game().input().keyboard;
  // One key per binding with an empty second slot; only the Enter binding also takes NumpadEnter.
  auto one = [&kb](const char* code) { return KeyBinding{{&kb.addKey(code), nullptr}}; };
  // Positional aggregate initialisation, so this order must match BootKeys' field order.
  bootKeys = {one("KeyW"),
              one("KeyS"),
              one("KeyA"),
              one("KeyD"),
              one("ArrowUp"),
              one("ArrowDown"),
              one("ArrowLeft"),
              one("ArrowRight"),
              KeyBinding{{&kb.addKey("Enter"), &kb.addKey("NumpadEnter")}},
              one("Space"),
              one("KeyM"),
              one("KeyF"),
              one("Escape")};

  // M toggles mute once per press here, with or without a panel: the menu's own input
  // leaves it alone.
  listeners().add(kb.keydown, [this](const KeyEventInfo& e) {
    // Key repeats are ignored, so holding M toggles mute only once.
    if (e.code != "KeyM" || e.repeat || consoleBlocksMenu()) return;
    Sound.resumeContext();
    enterSplash();
    Sound.toggleMute();
  });
  auto& scale = game().scale();
  listeners().add(scale.enterFullscreenSignal, [this] { reflowBootForFullscreen(); });
  listeners().add(scale.leaveFullscreenSignal, [this] { reflowBootForFullscreen(); });
  // A resize lays the screen out at the size the signal reports.
  listeners().add(scale.resizeSignal, [this](int w, int h) {
    layoutBoot(static_cast<float>(w), static_cast<float>(h));
  });
  auto& pads = game().input().gamepads;
  listeners().add(pads.connected, [this](Gamepad&) { refreshInputStatus(); });
  listeners().add(pads.disconnected, [this](Gamepad&) { refreshInputStatus(); });
}

// Each frame: drift the field, redraw the outlines, advance the crossfade, redraw the enemy
// preview if it is shown, poll the input caps, and handle menu input last.
void BootScene::update(double, double delta) {
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  _bootTime += delta;
  scrollBootHex(_bootTime);
  drawBootFx(w, h, _bootTime);
  advanceCrossfade(delta);
  if (_read && _readSection == "enemy") redrawReadEnemyPreview();
  _capPollMs += delta;
  if (_capPollMs >= BOOT_MENU_TABLE.capPollMs) {
    // Reset to 0 rather than reduced by the period, so a long frame triggers one poll, not
    // several.
    _capPollMs = 0;
    refreshInputStatus();
  }
  updateBootMenuInput();
}

Vec2 BootScene::menuAnchor(float width, float height) const {
  return {width / 2, height / 2 + BOOT_LAYOUT.hintY};
}

float BootScene::titleHomeY(float height) const {
  return height / 2 + BOOT_LAYOUT.titleY;
}
float BootScene::subHomeY(float height) const {
  return height / 2 + BOOT_LAYOUT.subY;
}

void BootScene::layoutMenuHexes(float width, float height) {
  const BootMenuTable& t = BOOT_MENU_TABLE;
  const Vec2 a = menuAnchor(width, height);
  // The side hexes sit sideDx left and right of the anchor and sideDy below or above it.
  const Vec2 left{a.x - t.sideDx, a.y + t.sideDy}, right{a.x + t.sideDx, a.y + t.sideDy};
  hint->setPosition(a.x, a.y);
  hintHit->setPosition(a.x, a.y);
  optionsLabel->setPosition(left.x, left.y);
  optionsHit->setPosition(left.x, left.y);
  readLabel->setPosition(right.x, right.y);
  readHit->setPosition(right.x, right.y);
  // The nav hint goes below the side hexes, by their radius plus 28 px.
  navHint->setPosition(a.x, a.y + t.sideDy + t.hexRadius + 28);

  menuHexGfx->clear();
  for (Vec2 c : {a, left, right}) {
    menuHexGfx->fillStyle(kMenuHexFill, 0.88f);
    fillHex(*menuHexGfx, c.x, c.y, t.hexRadius);
    // The START hex is told apart by its x alone, which relies on sideDx being non-zero.
    const bool start = c.x == a.x;
    menuHexGfx->lineStyle(2, start ? COLORS.playerGlow : kSideHexStroke, start ? 0.4f : 0.55f);
    strokeHex(*menuHexGfx, c.x, c.y, t.hexRadius);
  }
}

void BootScene::layoutBoot(float w, float h) {
  camera().setSize(w, h);
  const bool panel = !_panel.empty();
  // While a panel is open, the title and subtitle keep their top positions.
  title->setPosition(w / 2, panel ? BOOT_LAYOUT.titleTopY : titleHomeY(h));
  sub->setPosition(w / 2, panel ? BOOT_LAYOUT.subTopY : subHomeY(h));
  statusText->setPosition(w / 2, h / 2 + BOOT_LAYOUT.statusY);
  statusText->updateStyle([w](TextStyle& s) { s.wordWrapWidth = std::min(560.f, w - 48); });
  layoutCredits(credits, h);
  fsBtn->setPosition(w - 24, h - 24);
  fsHit->setPosition(w - 24, h - 24);
  syncFullscreenLabel();
  layoutMenuHexes(w, h);
  drawBootBase(w, h);
  rebuildBootHexLayer(w, h);
  drawBootFx(w, h, _bootTime);
  syncBootFocusUi();
  // Panels are laid out last, against the new size.
  layoutPanel();
}

void BootScene::reflowBootForFullscreen() {
  auto step = [this] {
    // The scale manager is refreshed before its size is read, so each step lays out at the current
    // window size.
    game().scale().refresh();
    layoutBoot(static_cast<float>(game().scale().width()),
               static_cast<float>(game().scale().height()));
  };
  step();
  // The window's size settles late after a switch.
  time().delayedCall(0, step);
  time().delayedCall(50, step);
}

void BootScene::drawBootBase(float w, float h) {
  bgGfx->clear();
  // Fills the whole screen, then adds a faint hex whose radius is 28% of the shorter side; a
  // 1280×720 screen gives 201.6.
  bgGfx->fillStyle(COLORS.bg, 1).fillRect(0, 0, w, h);
  bgGfx->fillStyle(COLORS.arenaGlow, 0.12f);
  fillHex(*bgGfx, w / 2, h / 2, 0.28f * std::min(w, h));
}

void BootScene::rebuildBootHexLayer(float w, float h) {
  // The grid spacing is stored for scrollBootHex's wrap periods.
  const HexSpacing sp = hexSpacing(HEX.splashSize);
  _bootHexDx = sp.dx;
  _bootHexDy = sp.dy;
  hexGfx->clear();
  // Two columns of margin each side: the layer drifts by up to two columns before it wraps.
  drawHexGrid(*hexGfx, {-2 * sp.dx, -2 * sp.dy, w + 4 * sp.dx, h + 4 * sp.dy}, HEX.splashSize,
              COLORS.arenaGrid, HEX.splashGridAlpha);
}

void BootScene::scrollBootHex(double t) {
  // Odd columns sit half a row lower, so the grid repeats every two columns across and every
  // row down: wrapping at those periods never shows a jump.
  const double periodX = 2.0 * _bootHexDx, periodY = _bootHexDy;
  // Moves t/40 px left and t/55 px up, so with t in ms about 25 and 18 px per second. fmod wraps
  // the offset within one period.
  hexGfx->setPosition(static_cast<float>(-std::fmod(t / 40, periodX)),
                      static_cast<float>(-std::fmod(t / 55, periodY)));
}

void BootScene::drawBootFx(float w, float h, double t) {
  bootFxGfx->clear();
  bootFxGfx->lineStyle(2, COLORS.playerGlow, 0.2f);
  // The inner outline's radius swings 110±8 over about 3.1 s (2π·500 ms); the outer's swings
  // 150±10 over about 3.8 s, so the two drift out of step.
  strokeHex(*bootFxGfx, w / 2, h / 2, static_cast<float>(110 + 8 * std::sin(t / 500)));
  bootFxGfx->lineStyle(1, COLORS.siphonHot, 0.15f);
  strokeHex(*bootFxGfx, w / 2, h / 2, static_cast<float>(150 + 10 * std::cos(t / 600)));
}

}  // namespace korv
