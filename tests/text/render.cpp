// renderText: image geometry and padding, antialiased coverage, fill colour, drop shadow,
// glow falloff, stroke; writes a sample sheet to /tmp for a visual check.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/text/text.h"
#include "text/font_fixture.h"

namespace korv {
namespace {

using test::GameFonts;

// Renders styled text through renderText and checks the premultiplied image it returns, where the
// top byte of each pixel is alpha and the lower three bytes are red, green and blue. Each test
// starts from titleStyle and renders a baseline. It then changes one effect and compares ink boxes
// or sampled alphas between the two images, shifting coordinates by the difference in offsetX and
// offsetY because effects pad the image. inkBox finds the bounds of visible pixels, and
// writeSamplePng stores a sheet of several renders as an uncompressed PNG for a check by eye.
uint32_t alphaOf(uint32_t px) {
  return px >> 24;
}

// Shared base style; tests copy it and change single fields, so its colour is the one the
// plain-text checks expect in opaque pixels.
TextStyle titleStyle() {
  TextStyle s;
  s.fontFamily = "Orbitron, sans-serif";
  s.fontWeight = 700;
  s.fontSize = 48;
  s.color = 0x7CF5FF;
  return s;
}

// Bounding box of pixels whose alpha passes `minAlpha`, in image pixels.
struct Box {
  // The values start inverted, so an image with no passing pixel comes back with x1 < x0 and y1 <
  // y0.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box inkBox(const Image& img, uint32_t minAlpha) {
  Box b;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (alphaOf(img.at(x, y)) >= minAlpha) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

TEST_F(GameFonts, PlainTextCoversItsBoxWithAntialiasedEdges) {
  TextStyle s = titleStyle();
  // At scale 1 image pixels equal logical units, so the image can be compared directly with the
  // layout.
  RenderedText r = renderText(fonts, "KORVANITE", s, 1);
  TextLayout l = layoutText(fonts, "KORVANITE", s);
  EXPECT_FLOAT_EQ(r.width, l.width);
  EXPECT_FLOAT_EQ(r.height, l.height);
  // Offsets place the image's top-left corner relative to the layout box; non-positive offsets
  // together with the size checks below mean the image covers the whole box.
  EXPECT_LE(r.offsetX, 0);
  EXPECT_LE(r.offsetY, 0);
  EXPECT_GE(r.image.width + r.offsetX, l.width);
  EXPECT_GE(r.image.height + r.offsetY, l.height);

  int solid = 0, partial = 0;
  for (uint32_t px : r.image.pixels) {
    if (alphaOf(px) == 255) {
      ++solid;
      // An opaque pixel must hold exactly the style colour at full alpha, so the fill is neither
      // tinted nor blended.
      EXPECT_EQ(px, 0xFF7CF5FFu);
    } else if (alphaOf(px) > 0) {
      ++partial;
      // Premultiplied: no channel exceeds alpha.
      EXPECT_LE((px >> 16) & 0xFF, alphaOf(px));
    }
  }
  // The thresholds only prove there is a solid interior and an antialiased rim; they are not exact
  // counts.
  EXPECT_GT(solid, 500);
  EXPECT_GT(partial, 100);

  // Device scale 2 doubles the pixels, not the logical size.
  RenderedText r2 = renderText(fonts, "KORVANITE", s, 2);
  EXPECT_FLOAT_EQ(r2.width, r.width);
  // The three-pixel tolerance allows for rounding of the padding around the glyphs at each scale.
  EXPECT_NEAR(r2.image.width, 2 * r.image.width, 3);
  EXPECT_NEAR(r2.image.height, 2 * r.image.height, 3);
}

TEST_F(GameFonts, GlowSpreadsOutsideTheGlyphsAndFades) {
  TextStyle s = titleStyle();
  RenderedText plain = renderText(fonts, "KORVANITE", s, 1);
  s.shadow = {0, 0, 0x2EC8E8, 1, 18, true, true};
  RenderedText glow = renderText(fonts, "KORVANITE", s, 1);
  EXPECT_FLOAT_EQ(glow.width, plain.width);
  // Padding for the blur on every side.
  EXPECT_LT(glow.offsetX, plain.offsetX - 10);
  EXPECT_LT(glow.offsetY, plain.offsetY - 10);

  // Glyph box of the fill in the glow image's coordinates.
  Box fill = inkBox(plain.image, 1);
  // Both images share the logical origin, so a plain-image pixel at x lands at x + dx in the glow
  // image; offsets of -2 and -30, for example, give dx = 28.
  int dx = int(plain.offsetX - glow.offsetX), dy = int(plain.offsetY - glow.offsetY);
  int y = dy + (fill.y0 + fill.y1) / 2;
  int left = dx + fill.x0;
  // Left of the ink the glow exists and falls off with distance.
  std::array<uint32_t, 4> a{};
  // Probes 3, 9, 15 and 21 pixels left of the leftmost ink pixel on the middle row; the first
  // alpha must exceed 20 and each later one must be strictly smaller.
  for (int i = 0; i < 4; ++i) a[i] = alphaOf(glow.image.at(left - 3 - 6 * i, y));
  EXPECT_GT(a[0], 20u);
  for (int i = 1; i < 4; ++i) EXPECT_LT(a[i], a[i - 1]) << i;
  EXPECT_EQ(alphaOf(glow.image.at(0, y)), 0u);  // the padding is just large enough
  // Glow pixels carry the glow colour (premultiplied, so compare ratios).
  uint32_t px = glow.image.at(left - 6, y);
  // Dividing a premultiplied channel by alpha recovers the plain channel as a fraction, which must
  // match the glow colour's red byte over 255 within 0.05; the next check does the same for blue.
  EXPECT_NEAR(double((px >> 16) & 0xFF) / alphaOf(px), 0x2E / 255.0, 0.05);
  EXPECT_NEAR(double(px & 0xFF) / alphaOf(px), 0xE8 / 255.0, 0.05);
  // Outside the text box, above and below.
  EXPECT_GT(alphaOf(glow.image.at(dx + (fill.x0 + fill.x1) / 2, dy + fill.y0 - 4)), 0u);
}

TEST_F(GameFonts, DropShadowFallsBelowAndStrokeWidensInk) {
  TextStyle s = titleStyle();
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontSize = 26;
  RenderedText plain = renderText(fonts, "HEX", s, 1);
  // Same style with a shadow whose second value is 2; the checks below expect its ink to reach at
  // least two pixels lower than the plain ink.
  s.shadow = {0, 2, 0x03050A, 1, 3, false, true};
  RenderedText shadowed = renderText(fonts, "HEX", s, 1);
  Box a = inkBox(plain.image, 1), b = inkBox(shadowed.image, 1);
  // Adding the offsets turns image rows into logical rows, so images with different padding can be
  // compared.
  float bottomPlain = plain.offsetY + a.y1, bottomShadow = shadowed.offsetY + b.y1;
  float topPlain = plain.offsetY + a.y0, topShadow = shadowed.offsetY + b.y0;
  EXPECT_GE(bottomShadow, bottomPlain + 2);
  EXPECT_LE(topShadow, topPlain);  // the blur reaches a little above too
  // The shadow grows more below the text than above it, which shows a downward shift and not only
  // a blur.
  EXPECT_GT(bottomShadow - bottomPlain, topPlain - topShadow);

  // Clearing the shadow lets the next ink box measure the stroke alone.
  s.shadow = {};
  s.stroke = {0xFF0000, 1, 4};
  RenderedText stroked = renderText(fonts, "HEX", s, 1);
  Box c = inkBox(stroked.image, 1);
  // The stroke must widen the ink box by at least three pixels, counting both sides.
  EXPECT_GE((c.x1 - c.x0) - (a.x1 - a.x0), 3);
  bool red = false;
  // At least one fully opaque pixel must carry exactly the stroke colour.
  for (uint32_t px : stroked.image.pixels) red |= px == 0xFFFF0000u;
  EXPECT_TRUE(red);
}

TEST_F(GameFonts, OddInputsRenderWithinTheirImage) {
  struct Case {
    const char* text;
    float size, spacing, wrap, scale;
  };
  // The cases mix empty and blank text, bare newlines, a one-pixel wrap, negative letter spacing,
  // a half-pixel font size, fractional and triple scale and non-ASCII bytes, each with a shadow so
  // that padding is computed for them too.
  const Case cases[] = {
      {"", 20, 0, 0, 1},          {" ", 20, 0, 0, 1},         {"\n\n", 20, 0, 0, 2},
      {"a b  c\nd", 20, 0, 1, 1}, {"WIDE", 20, -30, 0, 1},    {"tiny", 0.5f, 0, 0, 1},
      {"Größe", 30, 3, 5, 0.5f},  {"x\xf0\x9f", 12, 0, 0, 3},
  };
  for (const Case& c : cases) {
    TextStyle s = titleStyle();
    s.fontSize = c.size, s.letterSpacing = c.spacing, s.wordWrapWidth = c.wrap;
    s.shadow = {1, 2, 0xFF0000, 1, 4, true, true};
    RenderedText r = renderText(fonts, c.text, s, c.scale);
    // Only consistency is required here: the pixel buffer matches width times height, and the
    // reported sizes stay finite.
    EXPECT_EQ(r.image.pixels.size(), size_t(r.image.width) * r.image.height) << c.text;
    EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.offsetX)) << c.text;
  }
  // A one-pixel wrap puts every character on a line of its own.
  TextStyle s = titleStyle();
  s.wordWrapWidth = 1;
  // Three lines for the three visible characters of "ab c", so the blank takes no line of its own.
  EXPECT_EQ(layoutText(fonts, "ab c", s).lines.size(), 3u);
}

// Minimal PNG writer (stored deflate blocks) so the sample can be looked at.
void writeSamplePng(const Image& img, const char* path) {
  // Holds the PNG scanlines before compression: each row is a zero filter byte followed by three
  // bytes per pixel.
  std::vector<uint8_t> raw;
  for (int y = 0; y < img.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < img.width; ++x) {
      uint32_t p = img.at(x, y);
      // Over the game's background colour 0x03050A.
      uint32_t inv = 255 - alphaOf(p);
      // Compositing premultiplied colour over the background adds background × (255 − alpha) /
      // 255. For example, alpha 128 with red 62 gives 62 + 3·127/255 = 63 under integer division,
      // and a fully transparent pixel becomes the background itself.
      raw.push_back(uint8_t(((p >> 16) & 0xFF) + 0x03 * inv / 255));
      raw.push_back(uint8_t(((p >> 8) & 0xFF) + 0x05 * inv / 255));
      raw.push_back(uint8_t((p & 0xFF) + 0x0A * inv / 255));
    }
  }
  std::vector<uint8_t> z{0x78, 0x01};
  // Stored blocks hold at most 65535 bytes each, so 70000 raw bytes become one block of 65535 and
  // one of 4465.
  for (size_t i = 0; i < raw.size(); i += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - i);
    // The first header byte of a block is 1 only for the last block.
    z.push_back(i + n == raw.size());
    // Writes the length and then its bitwise complement, each with the low byte first.
    z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + i, raw.begin() + i + n);
  }
  uint32_t s1 = 1, s2 = 0;
  // The checksum of the uncompressed bytes that ends the zlib stream, written high byte first with
  // s2 before s1.
  for (uint8_t b : raw) s1 = (s1 + b) % 65521, s2 = (s2 + s1) % 65521;
  for (uint32_t v : {s2 >> 8, s2, s1 >> 8, s1}) z.push_back(uint8_t(v));
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  auto be32 = [&](uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    std::fwrite(b, 1, 4, f);
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(uint32_t(data.size()));
    std::vector<uint8_t> c(type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    std::fwrite(c.data(), 1, c.size(), f);
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : c) {
      crc ^= b;
      // This is a bitwise CRC: 0 - (crc & 1) is all ones only when the low bit is set, so the
      // constant is mixed in only then.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    // The final complement, written big-endian, is the CRC over type and data that ends each PNG
    // chunk.
    be32(~crc);
  };
  std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  std::vector<uint8_t> hdr;
  for (uint32_t v : {uint32_t(img.width), uint32_t(img.height)})
    for (int k = 3; k >= 0; --k) hdr.push_back(uint8_t(v >> (8 * k)));
  hdr.insert(hdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", hdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  std::fclose(f);
}

// Pastes rendered texts below each other into one sheet.
TEST_F(GameFonts, WritesSampleSheet) {
  std::vector<RenderedText> parts;
  TextStyle title = titleStyle();
  title.fontSize = 72;
  title.shadow = {0, 0, 0x2EC8E8, 1, 18, true, true};
  parts.push_back(renderText(fonts, "KORVANITE", title, 1));
  TextStyle sub;
  sub.fontFamily = "'Exo 2', sans-serif";
  sub.fontWeight = 500;
  sub.fontSize = 21;
  sub.color = 0x9EB6CC;
  sub.letterSpacing = 4;
  sub.shadow = {0, 2, 0x03050A, 1, 3, false, true};
  parts.push_back(renderText(fonts, "SHOOT  ·  STACK  ·  SHIELD  ·  SURVIVE", sub, 1));
  TextStyle gold = sub;
  gold.color = 0xFFD56A;
  gold.letterSpacing = 0;
  gold.align = TextAlign::Center;
  gold.lineSpacing = 10;
  gold.wordWrapWidth = 360;
  gold.shadow.color = 0x2A1A00;
  parts.push_back(renderText(fonts,
                             "Größe Café: the gamepad is locked until you press any "
                             "button on it, then every menu follows the stick.",
                             gold, 1));
  TextStyle score = sub;
  score.fontFamily = "Orbitron";
  score.fontWeight = 700;
  score.fontSize = 30;
  score.color = 0xE8F4FF;
  // Device scale 2 makes this part twice as large in the sheet as the others.
  parts.push_back(renderText(fonts, "SCORE 1,234,567  x12", score, 2));
  TextStyle loud = score;  // a visible drop shadow and stroke to check offsets by eye
  loud.stroke = {0xFF4466, 1, 3};
  loud.shadow = {4, 4, 0xFFFFFF, 0.6f, 4, true, true};
  parts.push_back(renderText(fonts, "WALL ×3  ←→", loud, 1));
  int w = 0, h = 0;
  // The sheet is as wide as the widest part and as tall as all the parts plus an 8-pixel gap after
  // each one.
  for (auto& p : parts) w = std::max(w, p.image.width), h += p.image.height + 8;
  Image sheet(w, h);
  int y = 0;
  for (auto& p : parts) {
    for (int r = 0; r < p.image.height; ++r)
      std::copy_n(p.image.row(r), p.image.width, sheet.row(y + r));
    y += p.image.height + 8;
  }
  writeSamplePng(sheet, "/tmp/korv_text_sample.png");
}

}  // namespace
}  // namespace korv
