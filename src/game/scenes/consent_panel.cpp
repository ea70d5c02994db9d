// The telemetry consent panel: an opaque cover over the title that asks for a callsign and
// the player's acceptance before the first run. PLAY stays greyed until a callsign exists;
// choosing it stores the consent, brings the menu back and asks for `game_start`.
#include <algorithm>
#include <string>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/render/effects.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/panel_dumps.h"
#include "game/telemetry/telemetry.h"

namespace korv {
namespace {

// Puts an opaque cover over the title that has to be accepted before play. It offers a NAME button
// that opens the callsign prompt and a PLAY button that works only once a non-empty callsign is
// stored. openTelemetryConsentPanel builds every node under one container and then calls
// syncTelemetryConsentUi, which recolours and enables PLAY from the current callsign and re-runs
// the layout around the view centre. Input arrives through the pointer targets or each frame
// through updateConsentInput. dismissTelemetryConsent records consent, removes the panel at once
// and schedules game_start.
constexpr const char* kConsentBody =
    "Korvanite is in development.\n"
    "Being a tester requires that you accept telemetry.\n"
    "(score, run length, version).";

// Read fresh on each call rather than cached, so an answer given in the prompt is seen by the next
// sync.
bool hasCallsign() {
  return !telemetry().getCallsign().empty();  // stored trimmed
}

}  // namespace

void BootScene::openTelemetryConsentPanel() {
  // Never stacks over the options or reading panel; unlike them it skips beginPanelTransition, so
  // nothing slides and the title stays where it is underneath.
  if (!telemetry().telemetryAvailable() || !_panel.empty()) return;
  _panel = "telemetry";
  bootFocusRing->setVisible(false);
  setMenuChromeInteractive(false);
  setStartPulse(false);

  Container* root = add<Container>();
  // Depth 12 lies above every title layer BootScene declares (0 to 1.5), so the cover hides them
  // all.
  root->setDepth(12);
  _panelRoot = root;
  // One entry for the root is enough for destroyPanelNodes to take the whole panel down with it.
  _panelNodes.push_back(root);
  auto text = [&](const char* content, const TextStyle& style) {
    Text* x = root->create<Text>(game().fonts(), 0.f, 0.f, content, style);
    x->setOrigin(0.5f, 0.5f);
    return applyTextShadow(x);
  };
  auto target = [&](float w, float h, auto onPress) {
    // Alpha 0.001 keeps the rectangle invisible while it still works as a hit target; the hit box
    // is offset by half its size, so it is centred on the rectangle's position.
    Rectangle* r = root->create<Rectangle>(0.f, 0.f, w, h, 0x000000, 0.001f);
    r->setInteractive(-w / 2, -h / 2, w, h, true);
    r->on("pointerdown", [this, onPress](const PointerEvent&) {
      // A press counts only while this panel is the open one and panelTakesPointer allows it, so a
      // listener left over during teardown does nothing.
      if (_panel == "telemetry" && panelTakesPointer()) onPress();
    });
    return r;
  };

  ConsentObjects o{};
  // The cover starts 1 px square; layoutTelemetryConsentPanel stretches it from the top-left
  // corner to twice the view size.
  o.dim = root->create<Rectangle>(0.f, 0.f, 1.f, 1.f, COLORS.bg, 1.f);
  o.dim->setOrigin(0, 0);
  o.dim->setInteractive(0, 0, 1, 1, false);  // the menu's buttons under the cover stay out of reach
  o.title = text("TELEMETRY", makeTextStyle(FONTS.display, 28, TEXT_COLORS.title));
  TextStyle body = makeTextStyle(FONTS.ui, 17, TEXT_COLORS.muted);
  body.align = TextAlign::Center;
  body.lineSpacing = 8;
  o.body = text(kConsentBody, body);
  o.nameBtn = text("NAME", makeTextStyle(FONTS.display, 22, TEXT_COLORS.focused));
  o.nameHit = target(220, 48, [this] {
    _telemetryFocus = 0;
    promptTelemetryCallsign();
    syncTelemetryConsentUi();
  });
  // The disabled colour here is provisional; syncTelemetryConsentUi below sets the real state from
  // the stored callsign.
  o.okBtn = text("PLAY", makeTextStyle(FONTS.display, 22, TEXT_COLORS.disabled));
  o.okHit = target(160, 48, [this] { dismissTelemetryConsent(); });
  o.focusGfx = root->create<Graphics>();
  _telemetry = o;
  _telemetryFocus = 0;
  syncTelemetryConsentUi();
  layoutTelemetryConsentPanel();
}

void BootScene::promptTelemetryCallsign() {
  askCallsign([this] {
    if (!_telemetry) return;
    // The guard above covers the panel being gone by the time the prompt answers; focus moves to
    // PLAY only if a callsign now exists.
    if (hasCallsign()) _telemetryFocus = 1;
    syncTelemetryConsentUi();
  });
}

void BootScene::syncTelemetryConsentUi() {
  if (!_telemetry) return;
  const ConsentObjects& o = *_telemetry;
  const bool named = hasCallsign();
  // PLAY cannot be chosen without a callsign, so focus is forced back to NAME.
  if (!named) _telemetryFocus = 0;
  const Rgb cyan = TEXT_COLORS.title;
  // PLAY is grey when unnamed, cyan when focused and in the focused text colour otherwise.
  recolor(o.okBtn, !named                 ? TEXT_COLORS.disabled
                   : _telemetryFocus == 1 ? cyan
                                          : TEXT_COLORS.focused);
  o.okBtn->setAlpha(named ? 1 : 0.55f);
  // Uses the same centred 160x48 box that target() gave it, so pointer presses reach PLAY only
  // while a callsign exists.
  if (named)
    o.okHit->setInteractive(-80, -24, 160, 48, true);
  else
    o.okHit->disableInteractive();
  recolor(o.nameBtn, _telemetryFocus == 0 ? cyan : TEXT_COLORS.focused);
  layoutTelemetryConsentPanel();
}

void BootScene::layoutTelemetryConsentPanel() {
  if (!_telemetry) return;
  const ConsentObjects& o = *_telemetry;
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  const float cx = w / 2, cy = h / 2;
  o.dim->setPosition(0, 0);
  o.dim->setDisplaySize(2 * w, 2 * h);
  o.title->setPosition(cx, cy - 88);
  o.body->setPosition(cx, cy - 16);
  // Caps the body wrap at 520 px, or 80 px less than the view if that is narrower (w = 480 gives
  // 400); the style is updated only when the width differs.
  const float wrap = std::min(520.f, w - 80);
  if (o.body->style().wordWrapWidth != wrap)
    o.body->updateStyle([wrap](TextStyle& s) { s.wordWrapWidth = wrap; });
  o.nameBtn->setPosition(cx, cy + 96);
  o.nameHit->setPosition(cx, cy + 96);
  o.okBtn->setPosition(cx, cy + 180);
  o.okHit->setPosition(cx, cy + 180);
  const bool name = _telemetryFocus == 0;
  // The focus hex is centred on the focused button's y, with radius 58 round NAME and 52 round
  // PLAY.
  drawFocusHex(*o.focusGfx, cx, name ? o.nameBtn->y : o.okBtn->y, name ? 58.f : 52.f);
}

void BootScene::dismissTelemetryConsent() {
  // A call with another panel open or with no callsign does nothing, so consent is only ever
  // acknowledged with a name.
  if (_panel != "telemetry" || !hasCallsign()) return;
  telemetry().acknowledgeTelemetryConsent();
  // clearPanel reaches the closed state at once rather than sliding out.
  clearPanel();
  scheduleGameStartOnMenu();
}

void BootScene::updateConsentInput(const BootSteps& steps) {
  if (steps.up) {
    // Focus is clamped to 0..1 with no wrap; while no callsign exists the upper bound is 0, so
    // down stays on NAME.
    _telemetryFocus = std::max(0, _telemetryFocus - 1);
    syncTelemetryConsentUi();
  }
  if (steps.down) {
    _telemetryFocus = std::min(hasCallsign() ? 1 : 0, _telemetryFocus + 1);
    syncTelemetryConsentUi();
  }
  if (!readPanelConfirm()) return;
  if (_telemetryFocus == 0)
    promptTelemetryCallsign();
  else
    dismissTelemetryConsent();
}

// Null until the panel is built; the cover size is its base size times its scale, i.e. the size it
// is drawn at.
nlohmann::json consentPanelJson(const BootScene& boot) {
  if (!boot._telemetry) return nullptr;
  const BootScene::ConsentObjects& o = *boot._telemetry;
  return {{"focus", boot._telemetryFocus == 0 ? "name" : "play"},
          {"playEnabled", o.okHit->interactive()},
          {"cover",
           {{"width", o.dim->width * o.dim->scaleX}, {"height", o.dim->height * o.dim->scaleY}}}};
}

}  // namespace korv
