// Text styling helpers and the credits block.
#include "game/balance/palette.h"
#include "host/product.h"

#include <string>

#include "engine/display/text_object.h"
#include "engine/scene/scene.h"

namespace korv {

namespace {

// Gives -1 for any character that is not a hex digit, which cssColor takes as a reason to return
// 0.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the same drop shadow as applyTextShadow (0 across, 2 down, blur 3, fill only) into a
// style's shadow record, for texts not yet created.
void setDropShadow(TextShadow& s, Rgb color) {
  s = TextShadow{.offsetX = 0,
                 .offsetY = 2,
                 .color = color,
                 .alpha = 1,
                 .blur = 3,
                 .stroke = false,
                 .fill = true};
}

}  // namespace

Rgb cssColor(std::string_view css) {
  if (!css.empty() && css.front() == '#') css.remove_prefix(1);
  // The length is checked after the optional '#' is removed, so "#abc" and "abc" both pass, while
  // "#abcd" returns 0.
  if (css.size() != 3 && css.size() != 6) return 0;
  Rgb out = 0;
  for (char c : css) {
    int d = hexDigit(c);
    if (d < 0) return 0;
    // Each digit shifts in four bits; for the short form it is shifted in twice, so "1a3" gives
    // 0x11AA33. A failed parse also returns 0, the same value as black.
    out = (out << 4) | static_cast<Rgb>(d);
    if (css.size() == 3) out = (out << 4) | static_cast<Rgb>(d);  // #abc = #aabbcc
  }
  return out;
}

Text& applyTextShadow(Text& text, Rgb color) {
  // Arguments: offset (0, 2), colour, blur 3, stroke shadow off, fill shadow on.
  text.setShadow(0, 2, color, 3, false, true);
  return text;
}

Text* applyTextShadow(Text* text, Rgb color) {
  // A null pointer is returned unchanged, so a text creation call can be wrapped directly.
  if (text) applyTextShadow(*text, color);
  return text;
}

TextStyle withTextShadow(TextStyle style, Rgb color) {
  setDropShadow(style.shadow, color);
  return style;
}

Text& applyTextGlow(Text& text, const GlowStyle& glow) {
  // A zero offset with both stroke and fill casting makes the shadow spread evenly as a glow,
  // replacing any drop shadow.
  text.setShadow(0, 0, glow.color, glow.blur, true, true);
  return text;
}

TextStyle makeTextStyle(const char* font, float size, Rgb color, float letterSpacing) {
  TextStyle s;
  s.fontFamily = font;
  s.fontSize = size;
  s.color = color;
  s.letterSpacing = letterSpacing;
  return s;
}

TextStyle makeLabelTextStyle() {
  TextStyle s;
  s.fontFamily = FONTS.ui;
  s.fontSize = 26;
  s.fontWeight = 600;
  s.color = TEXT_COLORS.title;
  s.letterSpacing = 3;
  return s;
}

Text& applyLabelStyle(Text& text) {
  // Merge only what the label look sets, so alignment and wrapping stay the text's own.
  text.updateStyle([](TextStyle& s) {
    const TextStyle& l = LABEL_TEXT_STYLE;
    s.fontFamily = l.fontFamily;
    s.fontSize = l.fontSize;
    s.fontWeight = l.fontWeight;
    s.color = l.color;
    s.colorAlpha = l.colorAlpha;
    s.letterSpacing = l.letterSpacing;
  });
  return applyTextShadow(text);
}

CreditsBlock createCredits(Scene& scene, const CreditsOptions& options) {
  auto line = [&](std::string_view text, float size, Rgb color) {
    TextStyle s;
    s.fontFamily = FONTS.ui;
    s.fontSize = size;
    s.color = color;
    Text* t = applyTextShadow(scene.addText(0, 0, std::string(text), s));
    // Origin (0, 1) anchors each line at its bottom-left, so the y that layoutCredits sets is the
    // line's bottom edge.
    t->setOrigin(0, 1);
    t->setDepth(options.depth);
    if (options.scrollFactor) t->setScrollFactor(*options.scrollFactor);
    return t;
  };
  CreditsBlock c;
  c.versionText = line(std::string(product::version()), 20, TEXT_COLORS.hint);
  c.creditBy = line(CREDITS.developedBy, 18, TEXT_COLORS.hint);
  c.creditUrl = line(CREDITS.url, 18, TEXT_COLORS.link);
  return c;
}

void layoutCredits(const CreditsBlock& credits, float height, float left, float bottom) {
  // With height 720 and bottom 24, the link sits at y 696, the developer line at 670 and the
  // version at 644. Missing lines are skipped.
  if (credits.creditUrl) credits.creditUrl->setPosition(left, height - bottom);
  if (credits.creditBy) credits.creditBy->setPosition(left, height - bottom - 26);
  if (credits.versionText) credits.versionText->setPosition(left, height - bottom - 52);
}

}  // namespace korv
