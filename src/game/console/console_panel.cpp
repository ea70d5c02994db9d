// The console's scene and its drawn panel: the newest lines that fit, the separator along
// the lower edge and the input line with its fixed cursor, rebuilt at every change.
#include <algorithm>
#include <cmath>

#include "engine/display/container.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/console/game_console.h"

namespace korv {

// Flooring happens before the height reaches visibleLineCount, so both the drawn panel and the
// line count use the same whole-pixel height.
double consolePanelHeight(double viewHeight, const ConsoleStyle& style) {
  return std::floor(viewHeight * style.heightRatio);  // in double: 600 px gives 252, not 251
}

// One line height is held back for the input line, plus the top and bottom pads. A 600 px view
// gives a 252 px panel, then (252 − 20 − 18) / 18 ≈ 11.9, so 11 lines. Short views still get 4.
int visibleLineCount(double viewHeight, const ConsoleStyle& style) {
  const double panel = consolePanelHeight(viewHeight, style);
  const double fit = std::floor((panel - 2 * style.pad - style.lineHeight) / style.lineHeight);
  return std::max(4, static_cast<int>(fit));
}

void ConsoleScene::create() {
  if (GameConsole* console = gameConsole()) console->attachScene(*this);
}

// The resize listener redraws only while open. The closing render draws nothing when the console
// is closed.
void GameConsole::attachScene(Scene& scene) {
  boundScene = &scene;
  scene.listeners().add(scene.shutdownSignal, [this, &scene] { detachScene(scene); });
  scene.listeners().add(game.scale().resizeSignal, [this](int, int) {
    if (openState) render();
  });
  render();
}

// A shutdown from a scene other than the bound one leaves the current binding alone.
void GameConsole::detachScene(Scene& scene) {
  if (boundScene != &scene) return;
  clearUi();
  boundScene = nullptr;
}

void GameConsole::clearUi() {
  if (ui) ui->destroy();
  ui = nullptr;
}

void GameConsole::render() {
  if (!boundScene || !openState) return;
  const ConsoleStyle& s = CONSOLE_STYLE;
  const float viewW = static_cast<float>(game.scale().width());
  const int viewH = game.scale().height();
  const float panelH = static_cast<float>(consolePanelHeight(viewH));
  const int visible = visibleLineCount(viewH);
  const int count = static_cast<int>(lines.size());
  scrollOffset = std::clamp(scrollOffset, 0, std::max(0, count - visible));
  const int end = count - scrollOffset;
  const int start = std::max(0, end - visible);

  // The panel is rebuilt from nothing on each call, so the old container is destroyed first.
  clearUi();
  ui = boundScene->add<Container>();
  ui->setDepth(1000);
  ui->setScrollFactor(0);
  ui->create<Rectangle>(0.f, 0.f, viewW, panelH, s.bg, s.bgAlpha)->setOrigin(0, 0);
  // The separator starts one pixel above the panel's bottom edge.
  ui->create<Rectangle>(0.f, panelH - 1, viewW, s.separatorHeight, s.separator, s.separatorAlpha)
      ->setOrigin(0, 0);

  TextStyle text;
  text.fontFamily = std::string(s.fontFamily);
  text.fontSize = s.fontSize;
  text.color = s.text;
  for (int i = start; i < end; ++i)
    ui->create<Text>(game.fonts(), s.pad, s.pad + s.lineHeight * static_cast<float>(i - start),
                     lines[i], text);
  // The input line is pinned to the panel's bottom. The trailing underscore is the cursor, always
  // after the last character.
  ui->create<Text>(game.fonts(), s.pad, panelH - s.pad - s.lineHeight,
                   std::string(s.prompt) + input + "_", text);
}

}  // namespace korv
