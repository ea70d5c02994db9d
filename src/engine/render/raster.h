// The coverage rasteriser behind RenderQueue: signed-area accumulation per cell over an
// item's clipped box, then a per-row prefix sum that turns it into antialiased coverage
// (non-zero winding, clamped to 1) and blends premultiplied source-over into a target.
// Every cell an edge touched is marked in a per-row bit mask; a row blends its marked cells
// pixel by pixel and the runs between them as constant spans (or skips them when empty).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace korv::raster {

/// Scales a premultiplied pixel by f/255 (all four channels, rounded).
inline uint32_t scalePixel(uint32_t p, uint32_t f) {
  uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

/// Premultiplied source-over of `src` onto `dst`.
inline uint32_t blendOver(uint32_t src, uint32_t dst) {
  return src + scalePixel(dst, 255 - (src >> 24));
}

/// Blends a constant premultiplied colour over n pixels.
void blendSpan(uint32_t* dst, int n, uint32_t src);

/// Accumulation buffer for one fill item; one per worker thread, reused for every item.
class Coverage {
 public:
  /// Starts an item over device rect [x0,x1) x [y0,y1); grows the buffers if needed.
  /// `slack` (0..3) pixels right of the rect, inside the clip, may be blended with the zero
  /// coverage they have when the shape was not cut there: whole SIMD chunks at the right edge.
  void begin(int x0, int y0, int x1, int y1, int slack = 0);
  /// Adds one polygon edge in device pixels (any direction, any position).
  void addEdge(Vec2 a, Vec2 b);
  /// Blends `color` (premultiplied) through the accumulated coverage into `target` and
  /// leaves the buffer zeroed for the next item.
  void fill(Image& target, uint32_t color);

 private:
  struct Edge {
    float x, y, dxdy, dir;  // a point (x local to the box, y in device px), slope, winding
    float at(float yy) const { return x + (yy - y) * dxdy; }
  };
  void line(const Edge& e, float y0, float y1, int collapseAt);
  void right(const Edge& e, float y0, float y1);
  void fillRow(uint32_t* dst, float* row, uint64_t* mask, uint32_t color) const;

  int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0, slack_ = 0;
  int stride_ = 0;     // floats per row, a multiple of 16
  int maskWords_ = 0;  // 64-bit mask words per row, one bit per cell
  std::vector<float> acc_;
  std::vector<uint64_t> mask_;
};

/// A disc or ring in device pixels for fillCircle: pixel coverage comes from the distance of
/// the pixel centre to the centre, clamp(r - d + 0.5, 0, 1) per circle (the inner one
/// subtracted), so only the pixels within half a pixel of a rim cost a square root.
struct Circle {
  float cx = 0, cy = 0;  ///< centre, device px
  float outer = 0;       ///< outer radius, device px
  float inner = -1;      ///< hole radius, device px (< 0: no hole)
};

/// Blends `color` (premultiplied) through the coverage of `c` into device rect
/// [x0,x1) x [y0,y1) of `target`. A pixel's result does not depend on the rect. Up to
/// `slack` (0..3) pixels right of the rect may be blended too, with their true (zero)
/// coverage, when that lets the rim run in whole SIMD chunks.
void fillCircle(Image& target, const Circle& c, uint32_t color, int x0, int y0, int x1, int y1,
                int slack = 0);

/// Draws `image` mapped by `m` (image pixel space to device) with bilinear filtering and
/// `alpha`, limited to device rect [x0,x1) x [y0,y1).
void drawImage(Image& target, const Image& image, const Affine& m, float alpha, int x0, int y0,
               int x1, int y1);

/// True with (ox, oy) when `m` only moves by whole pixels (an image drawn by it is copied, not
/// filtered).
bool wholePixelOffset(const Affine& m, int& ox, int& oy);

/// Rows [y0, y1) of `target` become those of `under` (same size) with `image` placed at the
/// whole-pixel offset (ox, oy) and `alpha` blended over them inside columns [x0, x1): the
/// pixels of copying the rows and then drawImage, in one pass.
void drawTranslatedFrom(Image& target, const Image& under, const Image& image, int ox, int oy,
                        float alpha, int x0, int y0, int x1, int y1);

/// Inverse of an affine transform (identity-like zero transform if singular).
Affine invert(const Affine& m);

}  // namespace korv::raster
