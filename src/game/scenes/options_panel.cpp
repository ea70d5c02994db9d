// The title's options panel: master volume (keys, stick and a pointer drag), the telemetry
// callsign, the fullscreen switch and BACK. Slides in from the left and back out to it.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/sound.h"
#include "game/render/effects.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/panel_dumps.h"
#include "game/telemetry/telemetry.h"

namespace korv {
namespace {

// Builds the options panel inside the container returned by beginPanelTransition. Each row's
// pointer target sets the focus and then acts. Pointer move and release listeners kept in
// _panelListeners drive the volume drag. layoutOptionsPanel places the nodes around the view
// centre and stores the track's left end and centre line in _volTrackLeft and _volTrackY, which
// the volume and focus redraws read, so layout must run before them. Each frame updateOptionsInput
// wraps the focus, nudges the volume while that row is focused, and acts on a confirm.
// setOptVolume clamps the value, unmutes on a positive level and redraws.
constexpr Rgb kTrackFill = 0x1A2430, kTrackStroke = 0x3A4A5C;

// Where `obj` lands in the view, through every container above it.
Affine viewTransform(const GameObject& obj) {
  Affine m = obj.localTransform();
  // Walks up the parents, multiplying each one's transform on the left, so m maps the object's
  // local coordinates into view coordinates.
  for (const Container* p = obj.parent(); p; p = p->parent()) m = p->localTransform() * m;
  return m;
}

}  // namespace

void BootScene::openOptionsPanel() {
  // Only one panel can be open; a second open request is ignored.
  if (!_panel.empty()) return;
  const OptionsTable& t = OPTIONS_TABLE;
  Container* root = beginPanelTransition("left");
  _panel = "options";
  _optFocus = 0;
  _panelBackLatch = true;  // a B still held waits for its release

  auto text = [&](const char* content, const TextStyle& style) {
    Text* x = root->create<Text>(game().fonts(), 0.f, 0.f, content, style);
    x->setOrigin(0.5f, 0.5f);
    return x;
  };
  auto target = [&](float w, float h, std::string_view item, auto onPress) {
    Rectangle* r = root->create<Rectangle>(0.f, 0.f, w, h, 0x000000, 0.001f);
    r->setInteractive(-w / 2, -h / 2, w, h, true);
    r->on("pointerdown", [this, item, onPress](const PointerEvent& e) {
      if (_panel != "options" || !panelTakesPointer()) return;
      // Focus becomes the position of this target's item in OPTIONS_ITEMS; every call below passes
      // one of its four names, so the index is in range.
      _optFocus = static_cast<int>(std::find(OPTIONS_ITEMS.begin(), OPTIONS_ITEMS.end(), item) -
                                   OPTIONS_ITEMS.begin());
      onPress(e);
      // The _opt check skips the redraw if the press has already removed the options objects.
      if (_opt) syncOptFocusUi();
    });
    return r;
  };

  OptionsObjects o{};
  o.title = text("OPTIONS", makeTextStyle(FONTS.display, 32, TEXT_COLORS.focused));
  applyTextGlow(*o.title, GLOW_HEADINGS.optionsTitle);
  o.volLabel = applyTextShadow(text("VOLUME", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.muted, 3)));
  o.volTrackBg = root->create<Rectangle>(0.f, 0.f, t.trackW, t.trackH, kTrackFill, 0.95f);
  // The track and its fill share the left-middle anchor, so the fill grows rightwards from the
  // track's left end.
  o.volTrackBg->setOrigin(0, 0.5f);
  o.volFill = root->create<Rectangle>(0.f, 0.f, t.trackW, t.trackH, COLORS.player, 0.95f);
  o.volFill->setOrigin(0, 0.5f);
  o.volKnob = root->create<Circle>(0.f, 0.f, t.knobRadius, 0xE8F4FF);
  o.volKnob->setStrokeStyle(2, COLORS.playerGlow, 0.9f);
  o.volPct = applyTextShadow(text("100%", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.focused)));
  // Left-anchored, so the percentage always starts 14 px past the track's end, whatever its width.
  o.volPct->setOrigin(0, 0.5f);
  // A press sets the volume at once and starts a drag; later moves come through the pointermove
  // listener below.
  o.volHit = target(340, 72, "volume", [this](const PointerEvent& e) {
    _volDragging = true;
    applyOptVolumeFromPointer(e.x);
  });
  o.callsignLabel =
      applyTextShadow(text("CALLSIGN", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.muted, 3)));
  o.callsignValue = applyTextShadow(text("", makeTextStyle(FONTS.ui, 18, TEXT_COLORS.focused)));
  o.callsignHit = target(340, 48, "callsign", [this](const PointerEvent&) { promptOptCallsign(); });
  o.fsBtn = applyTextShadow(text("FULLSCREEN", makeTextStyle(FONTS.ui, 23, TEXT_COLORS.muted, 2)));
  o.fsHit = target(280, 48, "fullscreen", [this](const PointerEvent&) { toggleBootFullscreen(); });
  o.backBtn = applyTextShadow(text("BACK", makeTextStyle(FONTS.ui, 23, TEXT_COLORS.muted, 2)));
  o.backHit = target(160, 48, "back", [this](const PointerEvent&) { closePanel(); });
  o.focusGfx = root->create<Graphics>();
  _opt = o;

  // A drag follows the pointer anywhere and ends at any release, outside the window too.
  auto& pointer = game().input().pointer;
  _panelListeners.add(pointer.pointermove, [this](const PointerEvent& e) {
    if (_volDragging && _panel == "options") applyOptVolumeFromPointer(e.x);
  });
  _panelListeners.add(pointer.pointerup, [this](const PointerEvent&) { _volDragging = false; });
  _panelListeners.add(pointer.pointerupoutside,
                      [this](const PointerEvent&) { _volDragging = false; });
  layoutOptionsPanel();
}

void BootScene::layoutOptionsPanel() {
  if (!_opt) return;
  const OptionsObjects& o = *_opt;
  // The panel's layout is centred 28 px below the view's centre.
  const float cx = game().scale().width() / 2.f, cy = game().scale().height() / 2.f + 28;
  o.title->setPosition(cx, cy - 148);
  o.volLabel->setPosition(cx, cy - 78);
  _volTrackLeft = cx - OPTIONS_TABLE.trackW / 2;
  _volTrackY = cy - 42;
  o.volTrackBg->setPosition(_volTrackLeft, _volTrackY);
  o.volFill->setPosition(_volTrackLeft, _volTrackY);
  // The 340x72 target sits 14 px above the track line, so it covers both the VOLUME label and the
  // track.
  o.volHit->setPosition(cx, cy - 56);
  o.volPct->setPosition(_volTrackLeft + OPTIONS_TABLE.trackW + 14, _volTrackY);
  o.callsignLabel->setPosition(cx, cy + 80);
  o.callsignValue->setPosition(cx, cy + 106);
  o.callsignHit->setPosition(cx, cy + 94);
  o.fsBtn->setPosition(cx, cy + 158);
  o.fsHit->setPosition(cx, cy + 158);
  o.backBtn->setPosition(cx, cy + 226);
  o.backHit->setPosition(cx, cy + 226);
  syncOptVolumeUi();
  syncOptCallsignUi();
  syncOptFocusUi();
}

void BootScene::syncOptVolumeUi() {
  if (!_opt) return;
  const OptionsTable& t = OPTIONS_TABLE;
  const float v = Sound.getMasterVolume();
  // At v = 0.5 the fill is 110 px of the 220 px track, and the knob sits 110 px right of the
  // track's left end.
  _opt->volFill->setDisplaySize(std::max(2.f, t.trackW * v), t.trackH);
  _opt->volKnob->setPosition(_volTrackLeft + t.trackW * v, _volTrackY);
  // Rounded to the nearest percent: 0.333 shows 33% and 0.995 shows 100%.
  _opt->volPct->setText(std::to_string(std::lround(100.0 * v)) + "%");
}

void BootScene::syncOptCallsignUi() {
  if (!_opt) return;
  const std::string name = telemetry().getCallsign();
  _opt->callsignValue->setText(name.empty() ? "(unset)" : name);
}

void BootScene::syncOptFocusUi() {
  if (!_opt) return;
  const OptionsObjects& o = *_opt;
  struct Row {
    Text* label;
    float y, radius;
  };
  // The rows follow OPTIONS_ITEMS, so _optFocus indexes them directly; the volume hex sits 10 px
  // above the track line with radius 96 so that it encloses both the label and the track.
  const Row rows[] = {{o.volLabel, _volTrackY - 10, 96},
                      {o.callsignLabel, o.callsignHit->y, 64},
                      {o.fsBtn, o.fsBtn->y, 58},
                      {o.backBtn, o.backBtn->y, 52}};
  const Row& at = rows[_optFocus];
  drawFocusHex(*o.focusGfx, game().scale().width() / 2.f, at.y, at.radius);
  for (const Row& r : rows) {
    // The focused row is found by address, so only its label takes the focused colour.
    const Rgb color = &r == &at ? TEXT_COLORS.focused : TEXT_COLORS.muted;
    recolor(r.label, color);
  }
  // The fullscreen row names the mode it would switch to.
  o.fsBtn->setText(game().scale().isFullscreen() ? "WINDOWED" : "FULLSCREEN");
  const bool volume = _optFocus == 0;
  // The track is outlined in the player colour while the volume row has focus.
  o.volTrackBg->setStrokeStyle(1, volume ? COLORS.player : kTrackStroke, volume ? 0.95f : 0.8f);
}

void BootScene::applyOptVolumeFromPointer(float pointerX) {
  if (!_opt) return;
  // The track slides and may be scaled with its panel: measure it where it is drawn.
  const Affine m = viewTransform(*_opt->volTrackBg);
  // m.a serves as the horizontal scale, with 1 used if it is zero. With tx = 530, scale 1 and the
  // pointer at 640: (640 - 530) / 220 = 0.5. Points off the track are clamped by setOptVolume.
  const float scale = m.a != 0 ? m.a : 1;
  setOptVolume((pointerX - m.tx) / scale / OPTIONS_TABLE.trackW);
}

// The value is clamped to 0..1 first; unmuting happens only when setMasterVolume returns a
// positive result while muted, so a drag to zero leaves the mute state alone.
void BootScene::setOptVolume(double value) {
  // Raising the volume here always makes the game audible again.
  if (Sound.setMasterVolume(std::clamp(value, 0.0, 1.0)) > 0 && Sound.isMuted())
    Sound.setMuted(false);
  syncOptVolumeUi();
}

void BootScene::promptOptCallsign() {
  // Once answered, only the shown callsign needs a refresh.
  askCallsign([this] { syncOptCallsignUi(); });
}

void BootScene::updateOptionsInput(const BootSteps& steps) {
  const int n = static_cast<int>(OPTIONS_ITEMS.size());
  if (steps.up || steps.down) {
    // Adding n - 1 steps back by one modulo 4, so up from VOLUME (0) wraps to BACK (3) and down
    // from BACK wraps to VOLUME.
    _optFocus = (_optFocus + (steps.up ? n - 1 : 1)) % n;
    syncOptFocusUi();
  }
  if (OPTIONS_ITEMS[_optFocus] == "volume") {
    const OptionsTable& t = OPTIONS_TABLE;
    double delta = (steps.keyRight ? t.keyStep : 0) - (steps.keyLeft ? t.keyStep : 0);
    // Keys add ±0.05 per press and the stick adds 0.02 × axis each frame, so a half-tilted stick
    // adds 0.01 per frame; both add together.
    delta += t.stickStep * gamepadAxisX(firstGamepad(*this));
    // With no input the volume and mute state are left untouched.
    if (delta != 0) setOptVolume(Sound.getMasterVolume() + delta);
  }
  // The volume row has no confirm action, so only the other three items respond below.
  if (!readPanelConfirm()) return;
  const std::string_view item = OPTIONS_ITEMS[_optFocus];
  if (item == "callsign")
    promptOptCallsign();
  else if (item == "fullscreen")
    toggleBootFullscreen();
  else if (item == "back")
    closePanel();
}

// Dump entry: null while the panel is not built, otherwise the focus, the shown texts, the knob's
// x and whether a drag is active.
nlohmann::json optionsPanelJson(const BootScene& boot) {
  if (!boot._opt) return nullptr;
  const BootScene::OptionsObjects& o = *boot._opt;
  return {{"focus", OPTIONS_ITEMS[boot._optFocus]},
          {"volumeText", o.volPct->text()},
          {"knobX", o.volKnob->x},
          {"dragging", boot._volDragging},
          {"callsign", o.callsignValue->text()},
          {"fullscreenText", o.fsBtn->text()}};
}

}  // namespace korv
