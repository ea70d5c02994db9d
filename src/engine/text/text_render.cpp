// renderText: stamps cached glyph coverage into fill/stroke masks, blurs the shadow mask and
// composites shadow, stroke and fill (bottom to top) into a premultiplied image.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>

#include "engine/text/font_internal.h"
#include "engine/text/mask_blur.h"
#include "engine/text/text.h"

namespace korv {

namespace {

// Cache limit per font. placeGlyphs clears a font's whole glyph cache once it holds more than
// this. The clearing happens before the current layout fetches any bitmap, never between fetches.
constexpr size_t kMaxCachedGlyphsPerFont = 4096;

// Half-open pixel rectangle [x0,x1) × [y0,y1). The default corners are inverted so it starts
// empty, and the first non-empty add takes the other rectangle's bounds unchanged.
struct Rect {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void add(const Rect& o) {
    if (o.empty()) return;
    x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
  }
  // Shifts by (dx, dy) and grows each side by grow. An empty rect stays as it is, so its
  // INT_MAX/INT_MIN corners are never offset. Example: {0,0,10,5}.moved(3,2,4) gives
  // {-1,-2,17,11}.
  Rect moved(int dx, int dy, int grow) const {
    return empty() ? *this : Rect{x0 + dx - grow, y0 + dy - grow, x1 + dx + grow, y1 + dy + grow};
  }
};

struct Placed {
  const GlyphBitmap* fill;
  const GlyphBitmap* stroke;
  int penX, penY;  ///< device px
};

// left is measured right of the pen and top is measured up from the baseline, with y growing
// downward. Pen (10,20), left 1, top 8, 5x9 bitmap gives {11,12,16,21}. A zero-size bitmap gives
// an empty rect, so it never widens the ink bounds.
Rect bitmapRect(const GlyphBitmap& b, int penX, int penY) {
  if (b.width == 0 || b.height == 0) return {};
  return {penX + b.left, penY - b.top, penX + b.left + b.width, penY - b.top + b.height};
}

// Unions glyph coverage into a mask (overlaps combine as a + b - ab).
void stamp(std::vector<uint8_t>& mask, int mw, const GlyphBitmap& b, int x, int y) {
  // Precondition: the bitmap placed at (x, y) lies wholly inside the mask. renderLayout keeps this
  // by sizing the mask to include every ink rect.
  for (int row = 0; row < b.height; ++row) {
    const uint8_t* src = b.coverage.data() + size_t(row) * b.width;
    uint8_t* dst = mask.data() + size_t(y + row) * mw + x;
    for (int col = 0; col < b.width; ++col) {
      uint32_t a = dst[col], c = src[col];
      // Rounded a + c(255-a)/255, which never exceeds 255. Example: a=128, c=128 gives 128 +
      // 16383/255 = 128 + 64 = 192.
      dst[col] = uint8_t(a + (c * (255 - a) + 127) / 255);
    }
  }
}

struct Layer {
  uint32_t r, g, b, a;  ///< colour 0..255, layer alpha 0..255
};

// Splits 0xRRGGBB into channels. Alpha is clamped to [0,1] before scaling, so 0.5 becomes
// lround(127.5) = 128 and 1.7 becomes 255.
Layer makeLayer(Rgb c, float alpha) {
  return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
          uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255))};
}

// Source-over of a layer at coverage `cov` onto a premultiplied pixel.
inline uint32_t over(uint32_t dst, const Layer& l, uint32_t cov) {
  // Effective source alpha is coverage times layer alpha: cov 255 with a 128 gives 128. The colour
  // is multiplied by sa, so the result stays premultiplied.
  uint32_t sa = (cov * l.a + 127) / 255;
  if (sa == 0) return dst;
  uint32_t inv = 255 - sa;
  uint32_t da = dst >> 24, dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
  uint32_t a = sa + (da * inv + 127) / 255;
  uint32_t r = (l.r * sa + dr * inv + 127) / 255;
  uint32_t g = (l.g * sa + dg * inv + 127) / 255;
  uint32_t b = (l.b * sa + db * inv + 127) / 255;
  return a << 24 | r << 16 | g << 8 | b;
}

struct Placement {
  std::vector<Placed> glyphs;
  Rect fillInk, strokeInk;  ///< device px relative to the box's top-left
};

// Snaps glyphs to device pixels (x to quarter pixels, kept as the bitmap's phase) and fetches
// their cached bitmaps.
Placement placeGlyphs(FontLibrary::Impl& lib, const TextLayout& layout, const TextStyle& style,
                      float s) {
  // Trims oversized caches before this layout's fetches, so the pointers stored in Placed stay in
  // use only after the trim.
  for (auto& f : lib.fonts)
    if (f->glyphs.size() > kMaxCachedGlyphsPerFont) f->glyphs.clear();
  const float sizePx = layout.fontSize * s;
  const bool hasStroke = style.stroke.thickness > 0 && style.stroke.alpha > 0;
  const float strokeRadius = style.stroke.thickness * s / 2;
  Placement out;
  out.glyphs.reserve(layout.glyphs.size());
  for (const LaidGlyph& g : layout.glyphs) {
    float px = g.x * s;
    int ix = int(std::floor(px));
    // Fractional x is rounded to quarters. px 10.3 gives ix 10, phase 1. px 10.9 rounds to phase
    // 4, which carries into ix 11, phase 0.
    int phase = int(std::lround((px - float(ix)) * 4));
    if (phase == 4) ++ix, phase = 0;
    // y is rounded to whole pixels and has no phase.
    int iy = int(std::lround(g.y * s));
    // The fill bitmap is the stroke radius 0 variant, at the layout size times the device scale
    // times the glyph's own scale.
    Placed p{&lib.glyph(g.fontId, g.glyph, sizePx * g.scale, phase, 0), nullptr, ix, iy};
    out.fillInk.add(bitmapRect(*p.fill, ix, iy));
    if (hasStroke) {
      p.stroke = &lib.glyph(g.fontId, g.glyph, sizePx * g.scale, phase, strokeRadius);
      out.strokeInk.add(bitmapRect(*p.stroke, ix, iy));
    }
    out.glyphs.push_back(p);
  }
  // When stroke was requested but every stroke bitmap is empty, the stroke pointers are dropped.
  // renderLayout then treats the text as having no stroke.
  if (out.strokeInk.empty())
    for (Placed& p : out.glyphs) p.stroke = nullptr;
  return out;
}

// dst = union of the given masks moved by (dx, dy); pixels moved out of the image are dropped
// (the image is grown to hold the shadow, so none are in practice).
void shiftedUnion(uint8_t* dst, const uint8_t* a, const uint8_t* b, int w, int h, int dx, int dy) {
  // With no source, dst keeps what the caller put there (zeros). Rows and columns are clipped so
  // both x and x-dx stay in [0,w). For w=10, dx=3, output columns 3..9 read source columns 0..6.
  // Two sources combine by max, not by stamp's union.
  if (!a && !b) return;
  const int xa = std::max(0, dx), xb = std::min(w, w + dx);
  for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y) {
    // Row offset minus dx, so that indexing with x reads source column x-dx.
    const ptrdiff_t src = ptrdiff_t(y - dy) * w - dx;
    uint8_t* out = dst + ptrdiff_t(y) * w;
    for (int x = xa; x < xb; ++x)
      out[x] = a && b ? std::max(a[src + x], b[src + x]) : a ? a[src + x] : b[src + x];
  }
}

// Shadow, then stroke, then fill, each source-over. The shadow alone is a table lookup and a
// fully covered fill is the solid colour, which covers most pixels.
void composite(uint32_t* px, size_t n, const TextStyle& style, const uint8_t* shadow,
               const uint8_t* stroke, const uint8_t* fill) {
  const Layer fillL = makeLayer(style.color, style.colorAlpha);
  const Layer strokeL = makeLayer(style.stroke.color, style.stroke.alpha);
  std::array<uint32_t, 256> shadowLut{};
  // One source-over result per coverage value, so a pixel with only shadow costs a lookup.
  if (shadow) {
    const Layer l = makeLayer(style.shadow.color, style.shadow.alpha);
    for (uint32_t c = 0; c < 256; ++c) shadowLut[c] = over(0, l, c);
  }
  const uint32_t solidFill = over(0, fillL, 255);
  for (size_t i = 0; i < n; ++i) {
    uint32_t f = fill[i];
    // An opaque fill at full coverage gives sa=255 and inv=0 in over, so the result is exact
    // whatever lies below. This is why the shadow and stroke can be skipped here.
    if (f == 255 && fillL.a == 255) {
      px[i] = solidFill;
      continue;
    }
    // With no shadow, compositing starts from transparent black.
    uint32_t c = shadow ? shadowLut[shadow[i]] : 0;
    if (stroke && stroke[i]) c = over(c, strokeL, stroke[i]);
    if (f) c = over(c, fillL, f);
    px[i] = c;
  }
}

}  // namespace

RenderedText renderLayout(FontLibrary& fonts, const TextLayout& layout, const TextStyle& style,
                          float deviceScale) {
  RenderedText out;
  out.width = layout.width;
  out.height = layout.height;
  // Keeps the scale positive. The offsets below divide by it, and a zero scale would collapse the
  // box.
  const float s = std::max(deviceScale, 0.01f);
  Placement pl = placeGlyphs(fonts.impl(), layout, style, s);

  // Starts as the layout box in device pixels. It then grows to cover ink that lies outside it.
  Rect full{0, 0, int(std::ceil(layout.width * s)), int(std::ceil(layout.height * s))};
  full.add(pl.fillInk);
  full.add(pl.strokeInk);
  const TextShadow& sh = style.shadow;
  // A shadow is drawn only when a source it is enabled for actually has ink.
  const bool hasShadow =
      sh.visible() && ((sh.fill && !pl.fillInk.empty()) || (sh.stroke && !pl.strokeInk.empty()));
  std::array<int, 3> radii{};
  int sx = 0, sy = 0;
  if (hasShadow) {
    // Sigma is half the scaled blur. reach, the sum of the three box radii, is how far the blur
    // spreads on each side: radii {2,2,3} give 7 px.
    radii = boxRadiiForSigma(sh.blur * s / 2);
    sx = int(std::lround(sh.offsetX * s)), sy = int(std::lround(sh.offsetY * s));
    int reach = radii[0] + radii[1] + radii[2];
    if (sh.fill) full.add(pl.fillInk.moved(sx, sy, reach));
    if (sh.stroke) full.add(pl.strokeInk.moved(sx, sy, reach));
  }
  const int w = full.x1 - full.x0, h = full.y1 - full.y0;
  // Top-left of the image relative to the layout box, in layout units. It is negative when ink or
  // shadow extends left or up: x0 = -7 at s=2 gives -3.5.
  out.offsetX = float(full.x0) / s;
  out.offsetY = float(full.y0) / s;
  // An empty box returns no pixels, only the size and offsets.
  if (w <= 0 || h <= 0) return out;

  const size_t n = size_t(w) * h;
  const bool hasStroke = !pl.strokeInk.empty();
  // Buffers are reused per thread across calls. Each mask that is used is refilled with zeros
  // here; scratch is only resized.
  thread_local std::vector<uint8_t> fillMask, strokeMask, shadowMask, scratch;
  fillMask.assign(n, 0);
  if (hasStroke) strokeMask.assign(n, 0);
  for (const Placed& p : pl.glyphs) {
    // Subtracting full.x0/full.y0 turns device coordinates into mask coordinates. These stay in
    // range because full contains fillInk and strokeInk.
    stamp(fillMask, w, *p.fill, p.penX + p.fill->left - full.x0, p.penY - p.fill->top - full.y0);
    if (hasStroke)
      stamp(strokeMask, w, *p.stroke, p.penX + p.stroke->left - full.x0,
            p.penY - p.stroke->top - full.y0);
  }
  if (hasShadow) {
    shadowMask.assign(n, 0);
    // The stroke mask is passed only when stroke ink exists; otherwise strokeMask holds data from
    // an earlier call.
    shiftedUnion(shadowMask.data(), sh.fill ? fillMask.data() : nullptr,
                 sh.stroke && hasStroke ? strokeMask.data() : nullptr, w, h, sx, sy);
    scratch.resize(n);
    blurMask(shadowMask.data(), scratch.data(), w, h, radii);
  }

  out.image = Image(w, h);
  // composite writes every one of the n pixels.
  composite(out.image.pixels.data(), n, style, hasShadow ? shadowMask.data() : nullptr,
            hasStroke ? strokeMask.data() : nullptr, fillMask.data());
  return out;
}

RenderedText renderText(FontLibrary& fonts, std::string_view utf8, const TextStyle& style,
                        float deviceScale) {
  return renderLayout(fonts, layoutText(fonts, utf8, style), style, deviceScale);
}

}  // namespace korv
