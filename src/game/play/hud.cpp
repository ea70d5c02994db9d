// The HUD: score, level, hit points and the repair prompt, wall stock, the combo bar, buff
// rows, the shield bar and status, and the zipper boost row. A pure view, redrawn every
// frame from a state record gathered from the play scene.
#include "game/render/hud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "game/balance/palette.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

constexpr float kLeft = 44;          // px, the HUD's left margin
constexpr float kCursorStart = 128;  // px, first optional row
constexpr float kHpY = 108;          // px, the pips' centre line
// Multiplication sign put in front of counts, so countText(3) gives "×3".
constexpr const char* kTimes = "\u00d7";

std::string countText(long long n) {
  return std::string(kTimes) + std::to_string(n);
}

// Score and level side by side; the combo text under them.
void drawScoreRow(Hud& hud, const HudState& s) {
  hud.scoreText->setText(formatScore(s.score));
  hud.levelText->setText("LVL " + std::to_string(s.level));
  // The level text is placed 14 px past the score's current width, so it moves right as the score
  // grows.
  hud.levelText->setPosition(hud.scoreText->x + hud.scoreText->width() + 14, 42);
  // The combo text is blank at multiplier 1.
  hud.comboText->setText(s.multiplier > 1 ? countText(s.multiplier) : "");
}

void drawHitPoints(Hud& hud, const HudState& s) {
  hud.hpGfx->clear();
  double flash = 0;
  // The maxLife check avoids a division by zero. A negative remaining life clamps to 0.
  if (s.hpFlash && s.hpFlash->maxLife > 0)
    flash = std::max(0.0, s.hpFlash->life / s.hpFlash->maxLife);
  for (int i = 0; i < s.maxHp; ++i) {
    // Only the pip whose index matches the flash gets the flash fraction. Pips sit 24 px apart
    // starting at x = 48.
    const float f = s.hpFlash && s.hpFlash->index == i ? static_cast<float>(flash) : 0.0f;
    drawHpPip(*hud.hpGfx, 48 + 24.0f * i, kHpY, i < s.hp, f);
  }
  const bool repair = s.repairAvailable && s.hp < s.maxHp;
  hud.repairReadyText->setVisible(repair);
  if (repair) {
    // The prompt sits 14 px past the last pip, for example maxHp 5 gives 48 + 96 + 14 = 158.
    hud.repairReadyText->setPosition(48 + 24.0f * (s.maxHp - 1) + 14, kHpY);
    // |sin| makes the alpha pulse between 0.45 and 1.0.
    hud.repairReadyText->setAlpha(
        static_cast<float>(0.45 + 0.55 * std::fabs(std::sin(s.timeMs / 120))));
  }
}

float drawWallStock(Hud& hud, const HudState& s, float y) {
  hud.wallGfx->clear();
  // Negative stock counts as 0. At most 6 hexes are drawn, at a fixed y of 134 whatever cursor is
  // passed in.
  const long long stock = std::max(0LL, s.wallStock);
  hud.wallText->setVisible(stock > 0);
  if (stock <= 0) return y;
  const int n = static_cast<int>(std::min(stock, 6LL));
  for (int r = 0; r < n; ++r) drawWallStockHex(*hud.wallGfx, 52 + 18.0f * r, 134);
  // The label is "WALL" for 1, "×n" for 2 to 6, and "WALL ×n" above 6, where the hex count stops
  // matching the stock.
  hud.wallText->setText(stock == 1   ? "WALL"
                        : stock <= 6 ? countText(stock)
                                     : "WALL " + countText(stock));
  hud.wallText->setPosition(52 + 18.0f * n + 4, 126);
  // The cursor advances 22 px only when the row is shown.
  return y + 22;
}

float drawTimers(Hud& hud, const HudState& s, float y) {
  hud.comboGfx->clear();
  const double f = comboTimerFraction(s.comboTimerMs);
  // The combo bar shows only while a combo above ×1 still has time left.
  if (f > 0 && s.multiplier > 1) {
    drawHudBar(*hud.comboGfx, kLeft, y, f, COLORS.combo, 0.95f);
    y += 16;
  }
  hud.buffGfx->clear();
  // Each active buff adds an 18 px row, in CORE_KINDS order.
  for (const BuffBar& b : s.buffBars) {
    drawBuffBar(*hud.buffGfx, kLeft, y + 4, coreKindKey(b.kind), static_cast<float>(b.progress));
    y += 18;
  }
  hud.surgeGfx->clear();
  // Only one surge bar is drawn, chosen by priority: charge first, then cooldown, then unlock
  // progress.
  if (s.surgeCharge > 0) {
    drawHudBar(*hud.surgeGfx, kLeft, y, std::min(1.0, s.surgeCharge), COLORS.siphon, 0.95f);
    y += 16;
  } else if (s.surgeCooldownMs > 0) {
    // The cooldown bar shows the remaining fraction of SURGE.cooldownMs, capped at 1.
    drawHudBar(*hud.surgeGfx, kLeft, y, std::min(1.0, s.surgeCooldownMs / SURGE.cooldownMs),
               0x6A7F94, 0.65f);
    y += 16;
  } else if (!s.surgeReady && s.surgeUnlockProgress > 0) {
    drawHudBar(*hud.surgeGfx, kLeft, y, s.surgeUnlockProgress, COLORS.siphonHot, 0.55f);
    y += 16;
  }
  return y;
}

void drawShieldStatus(Hud& hud, const HudState& s) {
  struct Look {
    const char* text;
    Rgb color;
  };
  std::optional<Look> look;
  // The status picks Active first, then charging, then ready. With none of these the text is
  // hidden.
  if (s.surgeStatus == SurgeStatus::Active)
    look = Look{"SHIELD UP", 0xFFFFFF};
  else if (s.surgeStatus == SurgeStatus::Charging || s.surgeCharging)
    look = Look{"SHIELD CHARGING", 0x7CF5FF};
  else if (s.surgeReady)
    look = Look{"SHIELD READY", 0xDEE3E7};
  Text& t = *hud.surgeReadyText;
  t.setVisible(look.has_value());
  if (!look) return;
  t.setText(look->text);
  t.setColor(look->color);
  t.setAlpha(static_cast<float>(0.35 + 0.65 * std::fabs(std::sin(s.timeMs / 100))));
  // The status shares y 70 with the combo text, so it moves past the combo's width plus 12 px
  // while a combo shows.
  t.setPosition(kLeft + (s.multiplier > 1 ? hud.comboText->width() + 12 : 0), 70);
}

void drawZipperRow(Hud& hud, const HudState& s, float viewHeight) {
  hud.zipperGfx->clear();
  const bool show = s.zipperBoost && s.zipperBoost->progress > 0;
  hud.zipperText->setVisible(show);
  if (!show) return;
  // The row is anchored to the bottom, 54 px above the view height.
  const float y = viewHeight - 36 - 18;
  Graphics& g = *hud.zipperGfx;
  g.fillStyle(0x1A1420, 0.85f);
  g.fillRoundedRect(kLeft, y - 4, 144, 10, 3);
  g.fillStyle(ZIPPER.color, 0.95f);
  // The fill starts 2 px inside the 144 px track and reaches 140 px at full progress.
  g.fillRoundedRect(46, y - 2, 140 * static_cast<float>(std::min(1.0, s.zipperBoost->progress)), 6,
                    2);
  hud.zipperText->setText("ZIP " + countText(s.zipperBoost->stacks));
  hud.zipperText->setPosition(196, y - 8);
}

}  // namespace

// The wall row and the timer rows hand the cursor down in order. The final y is kept in
// hud.cursorY, and the state itself in hud.last.
void updateHud(Hud& hud, const HudState& state, float viewHeight) {
  hud.last = state;
  drawScoreRow(hud, state);
  drawHitPoints(hud, state);
  float y = drawWallStock(hud, state, kCursorStart);
  y = drawTimers(hud, state, y);
  hud.cursorY = y;
  drawShieldStatus(hud, state);
  drawZipperRow(hud, state, viewHeight);
}

// Every element is fixed to the screen (scroll factor 0) at depth 100.
void PlayScene::createHud() {
  auto text = [this](float x, float y, const char* content, const char* font, float size, Rgb color,
                     Rgb shadow) {
    TextStyle style;
    style.fontFamily = font;
    style.fontSize = size;
    style.color = color;
    Text* t = applyTextShadow(addText(x, y, content, style), shadow);
    t->setScrollFactor(0);
    t->setDepth(100);
    return t;
  };
  auto gfx = [this] {
    Graphics* g = addGraphics();
    g->setScrollFactor(0);
    g->setDepth(100);
    return g;
  };
  hud = {};
  hud.scoreText = text(44, 36, "0", FONTS.display, 30, 0xE8F4FF, 0x03050A);
  hud.levelText = text(44, 42, "LVL 1", FONTS.ui, 24, 0x9EB6CC, 0x03050A);
  hud.comboText = text(44, 70, "", FONTS.ui, 27, 0xFFD56A, 0x2A1A00);
  hud.surgeReadyText = text(44, 70, "SHIELD READY", FONTS.ui, 23, 0xDEE3E7, 0x1A1E22);
  hud.repairReadyText = text(44, 108, "REPAIR AVAILABLE", FONTS.ui, 18, 0x5CFF9A, 0x0A2818);
  hud.repairReadyText->setOrigin(0, 0.5f);
  hud.wallText = text(44, 132, "", FONTS.ui, 18, 0xDEE3E7, 0x1A1E22);
  hud.hpGfx = gfx();
  hud.comboGfx = gfx();
  hud.buffGfx = gfx();
  hud.surgeGfx = gfx();
  hud.wallGfx = gfx();
  hud.zipperGfx = gfx();
  hud.zipperText = text(44, 0, "", FONTS.ui, 18, 0xFFE14A, 0x2A1A00);
  // The conditional texts start hidden, and updateHud shows them once their state applies.
  for (Text* t : {hud.surgeReadyText, hud.repairReadyText, hud.wallText, hud.zipperText})
    t->setVisible(false);
}

HudState PlayScene::hudState() const {
  HudState s;
  s.score = score;
  s.level = level();
  s.hp = playerHp;
  s.maxHp = PLAYER.hp;
  s.multiplier = combo.multiplier;
  s.comboTimerMs = combo.timerMs;
  s.surgeCharge = surge.charge;
  s.surgeCooldownMs = surge.cooldownMs;
  // Any stored charge also counts as charging.
  s.surgeCharging = surge.charging || surge.charge > 0;
  // Ready also holds while fully charged or while the shield is active.
  s.surgeReady = surge.ready || surge.charge >= 1 || surge.activeMs > 0;
  s.surgeUnlockProgress = surgeUnlockProgress();
  s.surgeStatus = surgeHudStatus();
  // Repair needs a live run, missing hp and a finished cooldown.
  s.repairAvailable = !gameOver && playerHp < PLAYER.hp && repairCooldownMs <= 0;
  s.wallStock = wallStock;
  if (hpFlash) s.hpFlash = HudState::Flash{hpFlash->index, hpFlash->life, hpFlash->maxLife};
  s.buffBars = activeBuffBars(buffs, elapsedMs);
  s.zipperBoost = zipperHudState();
  s.timeMs = elapsedMs;
  return s;
}

void PlayScene::refreshHud() {
  // Skips when no score text has been created yet, as before createHud.
  if (!hud.scoreText) return;
  updateHud(hud, hudState(), static_cast<float>(game().scale().height()));
}

}  // namespace korv
