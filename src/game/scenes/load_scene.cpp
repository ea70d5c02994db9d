// The loading scene.
#include "game/scenes/load_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/scene/camera.h"
#include "engine/scene/game.h"
#include "engine/scene/loader.h"
#include "engine/scene/scale_manager.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

// Draws the loading screen in preload from the view size: a background fill with a faint central
// hexagon, an oversized hex grid, then the title, a LOADING line, a progress track with its fill,
// and a percentage, all five on depth 2. preload also connects onLoadProgress to the loader's
// progress signal. create connects the switch to boot on completion, queues the sounds and starts
// the loader; update polls the loader every frame, so progress and completion are handled on the
// game thread.
TextStyle uiStyle(float size, Rgb color, float letterSpacing = 0) {
  TextStyle s;
  s.fontFamily = FONTS.ui;
  s.fontSize = size;
  s.color = color;
  s.letterSpacing = letterSpacing;
  return s;
}

}  // namespace

void LoadScene::drawBackground(float w, float h) {
  bgGfx->clear();
  bgGfx->fillStyle(COLORS.bg, 1).fillRect(0, 0, w, h);
  bgGfx->fillStyle(COLORS.arenaGlow, 0.12f);
  // The glow hexagon is 22% of the shorter side: a 1280x720 view gives radius 158.4.
  fillHex(*bgGfx, w / 2, h / 2, 0.22f * std::min(w, h));
  hexGfx->clear();
  // The grid area reaches 120 px past every edge, so its border never shows inside the view.
  drawHexGrid(*hexGfx, {-120, -120, w + 240, h + 240}, HEX.splashSize, COLORS.arenaGrid,
              HEX.splashGridAlpha);
}

void LoadScene::preload() {
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  camera().backgroundColor = COLORS.bg;

  bgGfx = addGraphics();
  bgGfx->setDepth(0);
  hexGfx = addGraphics();
  hexGfx->setDepth(0.5f);
  drawBackground(w, h);

  TextStyle titleStyle;
  titleStyle.fontFamily = FONTS.display;
  titleStyle.fontSize = 48;
  titleStyle.color = TEXT_COLORS.title;
  title = addText(w / 2, h / 2 - 72, "KORVANITE", titleStyle);
  title->setOrigin(0.5f, 0.5f);
  applyTextGlow(*title, GLOW_HEADINGS.loadingTitle);

  status = addText(w / 2, h / 2 - 18, "LOADING", uiStyle(18, TEXT_COLORS.muted, 4));
  status->setOrigin(0.5f, 0.5f);
  applyTextShadow(*status);

  // The track and its fill share the left-middle anchor, so the fill grows rightwards.
  const float x0 = w / 2 - kTrackWidth / 2, y0 = h / 2 + 28;
  trackBg = add<Rectangle>(x0, y0, kTrackWidth, kTrackHeight, 0x1A2430, 0.95f);
  trackBg->setOrigin(0, 0.5f);
  trackBg->setStrokeStyle(1, 0x3A4A5C, 0.8f);
  trackFill = add<Rectangle>(x0, y0, 2, kTrackHeight, COLORS.player, 0.95f);
  trackFill->setOrigin(0, 0.5f);

  pctText = addText(w / 2, y0 + 28, "0%", uiStyle(16, TEXT_COLORS.focused));
  pctText->setOrigin(0.5f, 0.5f);
  applyTextShadow(*pctText);

  for (GameObject* o : {static_cast<GameObject*>(title), static_cast<GameObject*>(status),
                        static_cast<GameObject*>(trackBg), static_cast<GameObject*>(trackFill),
                        static_cast<GameObject*>(pctText)})
    o->setDepth(2);

  listeners().add(load().progressSignal, [this](float f) { onLoadProgress(f); });
}

void LoadScene::onLoadProgress(float fraction) {
  // Flooring shows 100% only at a fraction of exactly 1: 0.999 reads 99%.
  const int percent = static_cast<int>(std::floor(static_cast<double>(fraction) * 100));
  // The fill never narrows below 2 px, so it stays visible at 0; at 0.5 it is 180 px of the 360 px
  // track.
  trackFill->setDisplaySize(std::max(2.0f, kTrackWidth * fraction), kTrackHeight);
  pctText->setText(std::to_string(percent) + "%");
}

// The sounds are queued here rather than in preload so that the scene is already running
// (updated, active) while the loader's worker decodes them; a scene still loading its
// preload files is drawn but neither updated nor active.
void LoadScene::create() {
  // Connected before the loader starts, so completion cannot be reported before this listener
  // exists.
  listeners().add(load().completeSignal, [this] { scene.start("boot"); });
  preloadAudio(load());
  load().start();
}

void LoadScene::update(double, double) {
  load().poll();
}

}  // namespace korv
