// Text layout and rasterisation: styled UTF-8 text shaped with kerning, wrapped, aligned and
// drawn with an optional stroke and drop shadow or glow into a premultiplied Image.
// Measures behave like a canvas text: letter spacing is added after every character, the
// last one included, so a line of n characters grows by n * letterSpacing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/text/font_library.h"

namespace korv {

enum class TextAlign { Left, Center, Right };

/// Drop shadow, or a glow when both offsets are 0 and blur > 0. Drawn only when it can
/// show: alpha > 0, fill or stroke set, and an offset or a blur.
struct TextShadow {
  float offsetX = 0, offsetY = 0;  ///< logical px
  Rgb color = 0x000000;
  float alpha = 1;      ///< 0..1
  float blur = 0;       ///< logical px, like canvas shadowBlur (gaussian sigma = blur / 2)
  bool stroke = false;  ///< the stroke casts the shadow
  bool fill = true;     ///< the glyph fill casts the shadow

  bool visible() const { return alpha > 0 && (fill || stroke) && (offsetX || offsetY || blur > 0); }
};

/// Outline centred on the glyph edges, drawn under the fill.
struct TextStroke {
  Rgb color = 0x000000;
  float alpha = 1;
  float thickness = 0;  ///< logical px, 0 = none
};

struct TextStyle {
  std::string fontFamily = "sans-serif";  ///< CSS family list
  int fontWeight = 400;                   ///< CSS weight (see parseFontWeight)
  float fontSize = 16;                    ///< logical px
  Rgb color = 0xFFFFFF;
  float colorAlpha = 1;               ///< 0..1
  float letterSpacing = 0;            ///< logical px after each character
  TextAlign align = TextAlign::Left;  ///< of lines within the text box
  float lineSpacing = 0;              ///< extra logical px between lines
  float wordWrapWidth = 0;            ///< logical px; 0 = no wrapping
  TextShadow shadow;
  TextStroke stroke;
};

/// One glyph placed in the text box.
struct LaidGlyph {
  int fontId = 0;      ///< face in the FontLibrary
  uint32_t glyph = 0;  ///< glyph index in that face
  float x = 0, y = 0;  ///< pen position on the baseline, logical px from the box's top-left
  /// Size of the glyph over the style's font size: a fallback face's glyphs are scaled so
  /// that its capitals stand as tall as the primary face's.
  float scale = 1;
};

struct TextLine {
  uint32_t byteBegin = 0, byteEnd = 0;    ///< range of the source text shown on this line
  uint32_t glyphBegin = 0, glyphEnd = 0;  ///< range in TextLayout::glyphs
  float x = 0;                            ///< alignment offset from the box's left, logical px
  float baseline = 0;                     ///< logical px from the box's top
  float width = 0;                        ///< logical px, letter spacing included
};

struct TextLayout {
  std::vector<LaidGlyph> glyphs;
  std::vector<TextLine> lines;    ///< at least one (an empty text has one empty line)
  float width = 0;                ///< widest line, logical px
  float height = 0;               ///< lines * lineHeight + lineSpacing between lines, logical px
  float ascent = 0, descent = 0;  ///< ink extents of the primary face, logical px
  float lineHeight = 0;           ///< ascent + descent
  float fontSize = 0;             ///< logical px the glyph positions were computed for
};

/// Shapes, wraps and aligns `utf8` (newlines break lines; invalid bytes show as U+FFFD).
/// Characters the chosen face lacks come from the fallback families or any other face, sized
/// to match the chosen face.
TextLayout layoutText(FontLibrary& fonts, std::string_view utf8, const TextStyle& style);

struct RenderedText {
  Image image;        ///< device pixels, premultiplied, includes room for shadow and glow
  float offsetX = 0;  ///< logical px from the text box's top-left to the image's top-left
  float offsetY = 0;  ///<   (negative when the image is padded)
  float width = 0;    ///< logical size of the text box, without padding
  float height = 0;
};

/// Lays out and rasterises text at `deviceScale` device pixels per logical pixel.
RenderedText renderText(FontLibrary& fonts, std::string_view utf8, const TextStyle& style,
                        float deviceScale = 1);

/// Rasterises an existing layout (made with the same style).
RenderedText renderLayout(FontLibrary& fonts, const TextLayout& layout, const TextStyle& style,
                          float deviceScale = 1);

}  // namespace korv
