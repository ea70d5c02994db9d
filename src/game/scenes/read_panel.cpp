// The title's reading panel: a zig-zag column of hex buttons for the sections and BACK, the
// section's text beside it, quotations that cycle, and the bestiary with its live, spinning
// preview drawn with the game's own enemy art. Slides in from the right and back out to it.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/display/container.h"
#include "engine/display/graphics.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/render/effects.h"
#include "game/render/enemies.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/panel_dumps.h"
#include "game/scenes/read_texts.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

// Fill and stroke shared by the section hexes and the frame of the enemy preview.
constexpr Rgb kBtnFill = 0x0E1824, kBtnStroke = 0x5A6A80;

// Position of `item` in READ_ITEMS, or -1 when it is absent; that position is also the button's
// index for layout, labels and focus.
int itemIndex(std::string_view item) {
  auto it = std::find(READ_ITEMS.begin(), READ_ITEMS.end(), item);
  return it == READ_ITEMS.end() ? -1 : static_cast<int>(it - READ_ITEMS.begin());
}

}  // namespace

// Refused while any panel is open. It starts the slide from the right, resets focus, section and
// cycle indices, then builds the objects in draw order: hexes first so the labels sit above them,
// the focus ring last so it covers everything.
void BootScene::openReadPanel() {
  if (!_panel.empty()) return;
  const ReadTable& t = READ_TABLE;
  Container* root = beginPanelTransition("right");
  _panel = "read";
  _readFocus = 0;
  _readSection = "game";
  _quoteIndex = _enemyIndex = 0;
  _panelBackLatch = true;  // a B still held waits for its release

  ReadObjects o{};
  o.hexGfx = root->create<Graphics>();
  o.enemyGfx = root->create<Graphics>();
  TextStyle title = LABEL_TEXT_STYLE;
  title.align = TextAlign::Left;
  o.enemyTitle = &applyLabelStyle(*root->create<Text>(game().fonts(), 0.f, 0.f, "", title));
  o.enemyTitle->setVisible(false);
  // Each hit target is a square of targetSize, almost fully transparent, whose interactive area is
  // offset by half its size so it centres on the button's position; presses are ignored once the
  // panel is not "read" or no longer takes the pointer.
  auto target = [&](std::string_view item) {
    const float s = t.targetSize;
    Rectangle* r = root->create<Rectangle>(0.f, 0.f, s, s, 0x000000, 0.001f);
    r->setInteractive(-s / 2, -s / 2, s, s, true);
    r->on("pointerdown", [this, item](const PointerEvent&) {
      if (_panel != "read" || !panelTakesPointer()) return;
      if (item == "back")
        closePanel();
      else
        activateReadSection(item);
    });
    return r;
  };
  // A centred, shadowed label from READ_LABELS at `index`.
  auto label = [&](int index) {
    Text* x = root->create<Text>(game().fonts(), 0.f, 0.f, std::string(READ_LABELS[index]),
                                 makeTextStyle(FONTS.ui, 18, TEXT_COLORS.muted, 2));
    x->setOrigin(0.5f, 0.5f);
    return applyTextShadow(x);
  };
  // Layout and focus index these vectors by READ_ITEMS position, so the sections must keep the
  // order of READ_ITEMS, with BACK kept apart.
  for (std::string_view section : READ_SECTIONS) o.sectionHits.push_back(target(section));
  for (size_t i = 0; i < READ_SECTIONS.size(); ++i) o.sectionBtns.push_back(label(int(i)));
  TextStyle body = makeTextStyle(FONTS.ui, 20, TEXT_COLORS.body);
  body.align = TextAlign::Left;
  body.lineSpacing = 8;
  // The body starts on the game text, matching the section set above.
  o.body = applyTextShadow(
      root->create<Text>(game().fonts(), 0.f, 0.f, std::string(READ_TEXTS.game), body));
  o.backHit = target("back");
  o.backBtn = label(itemIndex("back"));
  o.focusGfx = root->create<Graphics>();
  _read = std::move(o);
  layoutReadPanel();
}

// Odd indices shift right by btnDx to make the zig-zag, and each index moves down by btnDy; index
// 3 lands at (left + btnDx, top + 3 * btnDy).
Vec2 BootScene::readBtnPos(int index, float left, float top) const {
  return {left + static_cast<float>(index % 2) * READ_TABLE.btnDx,
          top + static_cast<float>(index) * READ_TABLE.btnDy};
}

// _enemyIndex is kept within ENEMY_ORDER by the wrapping in activateReadSection and
// cycleReadEnemy.
EnemyKind BootScene::currentEnemyType() const {
  return ENEMY_ORDER[_enemyIndex];
}

// Quotes and the bestiary add a hint line to their text; any section name not matched below falls
// back to the game text.
std::string BootScene::readBodyText(std::string_view section) const {
  if (section == "quotes")
    return std::string(QUOTES[_quoteIndex]) + "\n\nPress again for the next quote.";
  if (section == "enemy") return std::string(ENEMY_BLURBS[_enemyIndex]) + "\n\n←→ or A — next foe";
  const ReadTexts& t = READ_TEXTS;
  const std::string_view text = section == "code"     ? t.code
                                : section == "author" ? t.author
                                : section == "spoons" ? t.spoons
                                : section == "life"   ? t.life
                                                      : t.game;
  return std::string(text);
}

// The title is shown only in the bestiary, but its text is refreshed every time so it is current
// when shown.
void BootScene::syncReadEnemyTitle() {
  if (!_read) return;
  _read->enemyTitle->setVisible(_readSection == "enemy");
  _read->enemyTitle->setText(std::string(ENEMY_TITLES[_enemyIndex]));
}

// Unknown names and BACK are refused. Focus moves onto the shown button, and the relayout is
// needed because the bestiary places the body below the enemy title.
void BootScene::showReadSection(std::string_view section) {
  const int index = itemIndex(section);
  if (!_read || index < 0 || section == "back") return;
  _readSection = std::string(section);
  _readFocus = index;
  _read->body->setText(readBodyText(section));
  syncReadEnemyTitle();
  layoutReadPanel();
}

// Only a second press on the section already shown advances quotes or the bestiary; the first
// press just shows it. With 4 quotes at index 3, a repeat press wraps to 0.
void BootScene::activateReadSection(std::string_view section) {
  const bool shown = _readSection == section;
  if (section == "quotes" && shown)
    _quoteIndex = (_quoteIndex + 1) % static_cast<int>(QUOTES.size());
  if (section == "enemy" && shown)
    _enemyIndex = (_enemyIndex + 1) % static_cast<int>(ENEMY_ORDER.size());
  showReadSection(section);
}

// Acts only in the bestiary. The double modulo keeps a negative step in range: n = 5, index 0,
// step -1 gives ((-1 % 5) + 5) % 5 = 4.
void BootScene::cycleReadEnemy(int step) {
  if (!_read || _readSection != "enemy") return;
  const int n = static_cast<int>(ENEMY_ORDER.size());
  _enemyIndex = ((_enemyIndex + step) % n + n) % n;
  _read->body->setText(readBodyText("enemy"));
  syncReadEnemyTitle();
  redrawReadEnemyPreview();
}

// Places the buttons from the current view size: left is 10% of the width but at least 56 px (128
// px for a width of 1280), top is 26% of the height. The positions are cached for syncReadFocusUi,
// and the text column begins right of the shifted buttons.
void BootScene::layoutReadPanel() {
  if (!_read) return;
  const ReadTable& t = READ_TABLE;
  const float w = static_cast<float>(game().scale().width());
  const float h = static_cast<float>(game().scale().height());
  const float left = std::max(56.f, 0.1f * w), top = 0.26f * h;
  _readPositions.clear();
  for (int i = 0; i < static_cast<int>(READ_ITEMS.size()); ++i) {
    const Vec2 c = readBtnPos(i, left, top);
    _readPositions.push_back(c);
    const bool back = READ_ITEMS[i] == "back";
    (back ? _read->backBtn : _read->sectionBtns[i])->setPosition(c.x, c.y);
    (back ? _read->backHit : _read->sectionHits[i])->setPosition(c.x, c.y);
  }
  const float colX = left + t.btnDx + t.btnRadius + 28, colY = top - 0.35f * t.btnRadius;
  // Centre of the preview hex; the bestiary's title and body sit below it.
  _readEnemyPos = {colX + 72, colY + 58};
  if (_readSection == "enemy") {
    _read->enemyTitle->setPosition(colX + 20, colY + 160);
    _read->body->setPosition(colX + 20, colY + 160 + 36);
  } else {
    _read->body->setPosition(colX, colY);
  }
  // Wrap is bounded by the table's maximum and by the room left with a 36 px margin; the style is
  // rewritten only when it changes.
  const float wrap = std::min(t.maxBodyWidth, w - colX - 36);
  if (_read->body->style().wordWrapWidth != wrap)
    _read->body->updateStyle([wrap](TextStyle& s) { s.wordWrapWidth = wrap; });
  syncReadFocusUi();
  redrawReadEnemyPreview();
}

// Does nothing until layout has filled a position for every item. A shown section gets the
// strongest stroke, a focused one a lighter glow, the rest the plain stroke.
void BootScene::syncReadFocusUi() {
  if (!_read || _readPositions.size() != READ_ITEMS.size()) return;
  const ReadTable& t = READ_TABLE;
  Graphics& g = *_read->hexGfx;
  g.clear();
  for (int i = 0; i < static_cast<int>(READ_ITEMS.size()); ++i) {
    const Vec2 c = _readPositions[i];
    const bool shown = READ_ITEMS[i] == _readSection, focused = i == _readFocus;
    g.fillStyle(kBtnFill, shown || focused ? 0.94f : 0.82f);
    fillHex(g, c.x, c.y, t.btnRadius);
    if (shown)
      g.lineStyle(2.5f, COLORS.player, 0.85f);
    else if (focused)
      g.lineStyle(2, COLORS.playerGlow, 0.7f);
    else
      g.lineStyle(2, kBtnStroke, 0.55f);
    strokeHex(g, c.x, c.y, t.btnRadius);
    Text* label = READ_ITEMS[i] == "back" ? _read->backBtn : _read->sectionBtns[i];
    const Rgb color = shown || focused ? TEXT_COLORS.focused : TEXT_COLORS.muted;
    recolor(label, color);
  }
  // The focus hex goes on its own layer above the buttons.
  const Vec2 f = _readPositions[_readFocus];
  drawFocusHex(*_read->focusGfx, f.x, f.y, t.focusRadius);
}

// Cleared and hidden outside the bestiary. The spin angle is the boot time in seconds times the
// type's spin rate, and the art is drawn 1.75 times its game radius, never below 20 px.
void BootScene::redrawReadEnemyPreview() {
  if (!_read) return;
  Graphics& g = *_read->enemyGfx;
  g.clear();
  g.setVisible(_readSection == "enemy");
  if (_readSection != "enemy") return;
  const Vec2 c = _readEnemyPos;
  g.fillStyle(kBtnFill, 0.92f);
  fillHex(g, c.x, c.y, 54);
  g.lineStyle(2, kBtnStroke, 0.55f);
  strokeHex(g, c.x, c.y, 54);
  g.lineStyle(1.5f, COLORS.player, 0.35f);
  strokeHex(g, c.x, c.y, 59);

  const EnemyKind kind = currentEnemyType();
  const EnemyType& type = ENEMY_TYPES[kind];
  EnemyLook look =
      enemyLookOf(kind, c.x, c.y, static_cast<float>(_bootTime / 1000 * type.spinRadPerSec));
  look.radius = std::max(20.f, 1.75f * type.radius);
  // The dasher flickers between its dash and rest looks.
  if (kind == EnemyKind::Dasher && std::sin(_bootTime / 220) > 0.25)
    look.dashMs = READ_TABLE.dashLookMs;
  drawEnemy(g, look);
}

// Up adds n - 1, which is one step back modulo n, so both directions wrap. Landing on a section
// shows it at once; left and right only act in the bestiary, and confirm acts on the focused item.
void BootScene::updateReadInput(const BootSteps& steps) {
  const int n = static_cast<int>(READ_ITEMS.size());
  if (steps.up || steps.down) {
    _readFocus = (_readFocus + (steps.up ? n - 1 : 1)) % n;
    const std::string_view item = READ_ITEMS[_readFocus];
    // Reaching the quotes or the bestiary again must not advance them.
    const bool keep =
        item == "back" || (item == _readSection && (item == "quotes" || item == "enemy"));
    if (keep)
      syncReadFocusUi();
    else
      showReadSection(item);
  }
  if (steps.left) cycleReadEnemy(-1);
  if (steps.right) cycleReadEnemy(1);
  if (!readPanelConfirm()) return;
  if (READ_ITEMS[_readFocus] == "back")
    closePanel();
  else
    activateReadSection(READ_ITEMS[_readFocus]);
}

// Null before the panel's objects exist; the enemy title is null while it is hidden.
nlohmann::json readPanelJson(const BootScene& boot) {
  if (!boot._read) return nullptr;
  const BootScene::ReadObjects& o = *boot._read;
  return {{"section", boot._readSection},
          {"focus", READ_ITEMS[boot._readFocus]},
          {"body", o.body->text()},
          {"bodyX", o.body->x},
          {"bodyWrap", o.body->style().wordWrapWidth},
          {"bodyWidth", o.body->width()},
          {"quoteIndex", boot._quoteIndex},
          {"enemy", ENEMY_TYPES[boot.currentEnemyType()].type},
          {"enemyTitle", o.enemyTitle->visible ? nlohmann::json(o.enemyTitle->text()) : nullptr},
          {"previewVisible", o.enemyGfx->visible}};
}

}  // namespace korv
