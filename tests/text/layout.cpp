// layoutText: measuring with letter spacing and kerning, line heights, word wrap, alignment,
// UTF-8 decoding and font fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/text/text.h"
#include "text/font_fixture.h"

namespace korv {
namespace {

using test::GameFonts;

TextStyle exo(float size = 20, int weight = 600) {
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = weight;
  s.fontSize = size;
  return s;
}

std::string lineText(std::string_view src, const TextLine& l) {
  return std::string(src.substr(l.byteBegin, l.byteEnd - l.byteBegin));
}

TEST_F(GameFonts, LetterSpacingIsAddedAfterEveryCharacter) {
  for (const char* text : {"KORVANITE", "A", "SHOOT  ·  STACK"}) {
    TextStyle s = exo();
    float base = layoutText(fonts, text, s).width;
    for (float spacing : {2.0f, 4.0f, -1.0f}) {
      s.letterSpacing = spacing;
      size_t chars = 0;
      for (const char* p = text; *p; ++p) chars += (uint8_t(*p) & 0xC0) != 0x80;
      EXPECT_NEAR(layoutText(fonts, text, s).width, base + float(chars) * spacing, 1e-3)
          << text << " spacing " << spacing;
    }
  }
}

TEST_F(GameFonts, WidthIsShapedWithKerningAndScalesWithSize) {
  TextStyle s = exo(40);
  float pair = layoutText(fonts, "AV", s).width;
  float apart = layoutText(fonts, "A", s).width + layoutText(fonts, "V", s).width;
  EXPECT_LT(pair, apart);  // Exo 2 kerns A-V
  TextStyle big = exo(80);
  EXPECT_NEAR(layoutText(fonts, "Score 12,345", big).width,
              2 * layoutText(fonts, "Score 12,345", s).width, 1e-2);
  EXPECT_GT(layoutText(fonts, "WWW", s).width, layoutText(fonts, "iii", s).width);
}

TEST_F(GameFonts, HeightCountsLinesAndLineSpacing) {
  TextStyle s = exo(21);
  TextLayout one = layoutText(fonts, "LOADING", s);
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_GT(one.lineHeight, 0.9f * 21);  // ink of "|MÉqgy" spans more than an em here
  EXPECT_LT(one.lineHeight, 1.6f * 21);
  EXPECT_FLOAT_EQ(one.height, one.lineHeight);
  EXPECT_NEAR(one.ascent + one.descent, one.lineHeight, 1e-4);

  s.lineSpacing = 10;
  TextLayout three = layoutText(fonts, "one\ntwo\r\nthree", s);
  ASSERT_EQ(three.lines.size(), 3u);
  EXPECT_NEAR(three.height, 3 * one.lineHeight + 2 * 10, 1e-3);
  EXPECT_EQ(lineText("one\ntwo\r\nthree", three.lines[1]), "two");
  EXPECT_NEAR(three.lines[2].baseline - three.lines[1].baseline, one.lineHeight + 10, 1e-3);

  TextLayout empty = layoutText(fonts, "", s);
  EXPECT_EQ(empty.lines.size(), 1u);
  EXPECT_EQ(empty.width, 0);
  EXPECT_FLOAT_EQ(empty.height, one.lineHeight);
}

TEST_F(GameFonts, WordWrapBreaksAtSpacesAndSplitsLongWords) {
  TextStyle s = exo(20);
  const std::string text = "the quick brown fox jumps";
  s.wordWrapWidth =
      std::max(layoutText(fonts, "the quick", s).width, layoutText(fonts, "brown fox", s).width) +
      1;
  TextLayout l = layoutText(fonts, text, s);
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(lineText(text, l.lines[0]), "the quick");
  EXPECT_EQ(lineText(text, l.lines[1]), "brown fox");
  EXPECT_EQ(lineText(text, l.lines[2]), "jumps");
  for (const TextLine& line : l.lines) EXPECT_LE(line.width, s.wordWrapWidth);
  EXPECT_NEAR(l.lines[1].width, layoutText(fonts, "brown fox", exo(20)).width, 1e-3);

  // A word wider than the wrap width is cut between characters; nothing is lost.
  const std::string word = "ABCDEFGHIJKLMNOP";
  s.wordWrapWidth = layoutText(fonts, "ABCD", s).width + 0.5f;
  l = layoutText(fonts, word, s);
  EXPECT_GE(l.lines.size(), 4u);
  std::string joined;
  for (const TextLine& line : l.lines) {
    EXPECT_LE(line.width, s.wordWrapWidth);
    EXPECT_GT(line.byteEnd, line.byteBegin);
    joined += lineText(word, line);
  }
  EXPECT_EQ(joined, word);

  // Explicit newlines still break, and no wrap width means one line.
  s.wordWrapWidth = 0;
  EXPECT_EQ(layoutText(fonts, text, s).lines.size(), 1u);
}

TEST_F(GameFonts, AlignmentOffsetsShorterLines) {
  const std::string text = "WIDE HEADING LINE\nXY";
  struct Case {
    TextAlign align;
    float factor;  // share of the free width placed left of the short line
  };
  for (Case c :
       {Case{TextAlign::Left, 0}, Case{TextAlign::Center, 0.5f}, Case{TextAlign::Right, 1}}) {
    TextStyle s = exo(24);
    s.align = c.align;
    TextLayout l = layoutText(fonts, text, s);
    ASSERT_EQ(l.lines.size(), 2u);
    const TextLine& shortLine = l.lines[1];
    float expected = (l.width - shortLine.width) * c.factor;
    EXPECT_NEAR(l.lines[0].x, 0, 1e-4);
    EXPECT_NEAR(shortLine.x, expected, 1e-3);
    // Glyphs carry the offset: the first glyph of the short line starts at its x.
    EXPECT_NEAR(l.glyphs[shortLine.glyphBegin].x, expected, 0.5f);
  }
}

TEST_F(GameFonts, Utf8AccentsAndEszettHaveGlyphs) {
  for (const char* family : {"Exo 2", "Orbitron"}) {
    TextStyle s = exo();
    s.fontFamily = family;
    TextLayout l = layoutText(fonts, "Größe Café ñ ÉÀ", s);
    EXPECT_EQ(l.glyphs.size(), 15u) << family;
    for (const LaidGlyph& g : l.glyphs) EXPECT_NE(g.glyph, 0u) << family;
  }
  // Malformed bytes decode to replacement characters instead of failing.
  TextLayout bad = layoutText(fonts, std::string("A\xff\xc3") + "B", exo());
  EXPECT_EQ(bad.glyphs.size(), 4u);
  EXPECT_GT(bad.width, 0);
}

// Ink rows of a rendered text, in device pixels.
int inkHeight(const RenderedText& r) {
  int top = r.image.height, bottom = -1;
  for (int y = 0; y < r.image.height; ++y)
    for (int x = 0; x < r.image.width; ++x)
      if ((r.image.at(x, y) >> 24) >= 128) top = std::min(top, y), bottom = std::max(bottom, y);
  return bottom - top + 1;
}

TEST_F(GameFonts, MissingCharactersComeFromTheArrowFaceAtAMatchingSize) {
  const std::string text = "←→ SELECT";
  TextLayout before = layoutText(fonts, text, exo());
  EXPECT_EQ(before.glyphs[0].glyph, 0u);  // the game's faces have no arrows
  ASSERT_TRUE(fonts.addFont(
      "DejaVu Sans", 700,
      test::readFile(std::string(KORV_SOURCE_DIR) + "/assets/fonts/DejaVuSans-Bold.ttf")));
  fonts.setFallbackFamily("'Exo 2', 'DejaVu Sans'");
  TextLayout after = layoutText(fonts, text, exo());
  const int arrowsId = fonts.match("DejaVu Sans", 700)->fontId;
  const int exoId = fonts.match("Exo 2", 600)->fontId;
  ASSERT_EQ(after.glyphs.size(), 9u);
  for (int i : {0, 1}) {
    EXPECT_EQ(after.glyphs[i].fontId, arrowsId) << i;
    EXPECT_NE(after.glyphs[i].glyph, 0u) << i;
  }
  EXPECT_EQ(after.glyphs.back().fontId, exoId);
  EXPECT_FLOAT_EQ(after.glyphs.back().scale, 1);
  EXPECT_GT(after.glyphs[1].x, after.glyphs[0].x);
  EXPECT_EQ(fonts.match("no such face", 600)->fontId, exoId) << "the first fallback family";

  // A borrowed glyph is scaled by the ratio of the two faces' capitals: "H" stands shorter in
  // Exo 2 than in DejaVu Sans, and so does the borrowed arrow against its own.
  TextStyle own = exo(96);
  own.fontFamily = "DejaVu Sans";
  const float capRatio = float(inkHeight(renderText(fonts, "H", exo(96)))) /
                         float(inkHeight(renderText(fonts, "H", own)));
  ASSERT_LT(capRatio, 0.98f);
  const float arrowRatio = float(inkHeight(renderText(fonts, "↑", exo(96)))) /
                           float(inkHeight(renderText(fonts, "↑", own)));
  EXPECT_NEAR(arrowRatio, capRatio, 0.03f);
}

}  // namespace
}  // namespace korv
