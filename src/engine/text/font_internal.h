// Private to the text module: the FreeType/HarfBuzz state behind FontLibrary and its glyph
// bitmap cache. Never include this from a public header.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/text/font_library.h"

namespace korv {

/// An 8-bit coverage bitmap of one glyph at one size, sub-pixel phase and stroke width.
struct GlyphBitmap {
  int left = 0, top = 0;  ///< device px from the pen position (top is up from the baseline)
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  ///< width*height
};

struct Font {
  std::string family;  ///< normalized
  int weight = 400;
  std::vector<uint8_t> bytes;  ///< kept alive for FreeType and HarfBuzz
  FT_Face face = nullptr;
  hb_font_t* hbFont = nullptr;  ///< scaled to font units (upem)
  int upem = 1000;
  float inkAscent = 0, inkDescent = 0;  ///< in em
  float capHeight = 0;                  ///< in em, ink height of 'H' (the ink ascent without one)
  FT_F26Dot6 currentSize = 0;           ///< char size last set on `face`
  std::unordered_map<uint64_t, GlyphBitmap> glyphs;

  ~Font();
};

struct FontLibrary::Impl {
  FT_Library ft = nullptr;
  FT_Stroker stroker = nullptr;
  hb_buffer_t* buffer = nullptr;
  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<std::string> fallback;  ///< normalized families; empty = first face added

  Impl();
  ~Impl();
  int find(std::string_view familyList, int weight) const;
  /// Faces to try, in order, for characters of a text styled with `primary`.
  std::vector<int> fallbackChain(int primary) const;
  /// Cached bitmap of `glyph` at `sizePx` device px, shifted right by phase/4 px, stroked
  /// with a border of `strokeRadius` device px when > 0 (the stroke ring, centred on the edge).
  const GlyphBitmap& glyph(int fontId, uint32_t glyph, float sizePx, int phase, float strokeRadius);
};

}  // namespace korv
