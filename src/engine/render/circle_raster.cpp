// Analytic discs and rings: per row, the fully covered spans are blended as constant spans
// and the hole skipped; only the pixels near a rim get a distance-based coverage.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/render/blend_sse2.h"
#include "engine/render/raster.h"

namespace korv::raster {

namespace {

// Square root without the errno branch of std::sqrt (the argument is never negative).
inline float rootOf(float v) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
  return std::sqrt(v);
#endif
}

struct Span {
  int a = 0, b = 0;  // pixels [a, b)
  bool empty() const { return a >= b; }
};

// floor and ceil through int conversion (the SSE2 baseline has no rounding instruction);
// v stays within +-1e7.
inline int floorInt(float v) {
  int i = int(v);
  return i - (float(i) > v);
}
inline int ceilInt(float v) {
  int i = int(v);
  return i + (float(i) < v);
}

// Pixels of a row whose centres lie within `radius` of the centre, the row's centre being
// dy2 (squared) away from it vertically.
inline Span spanWithin(float cx, float radius, float dy2) {
  float h2 = radius * radius - dy2;
  if (!(radius > 0) || h2 < 0) return {};
  float h = rootOf(h2);
  return {ceilInt(std::max(cx - h - 0.5f, -1e7f)), floorInt(std::min(cx + h - 0.5f, 1e7f)) + 1};
}

#if defined(__SSE2__)
using sse2::div255;
using sse2::overLanes;

// Pixels [x, xEnd) of a row near a rim, four at a time: coverage from the distance of each
// centre, clamp(r - d + 0.5, 0, 1) for the outer circle minus the same for the hole. The
// constants are set up once per circle.
class Rim {
 public:
  Rim(const Circle& c, uint32_t color)
      : outer_(_mm_set1_ps(c.outer + 0.5f)),
        inner_(_mm_set1_ps(c.inner + 0.5f)),
        col_(_mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _mm_setzero_si128())),
        cx_(c.cx) {}

  // Pixels up to `limit` (the box end) past xEnd may be blended too: their coverage comes
  // from the same formula, so a last chunk of four may run past xEnd when it fits.
  __attribute__((always_inline)) void operator()(uint32_t* row, int x, int xEnd, float dy2,
                                                 int limit) const {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128i izero = _mm_setzero_si128();
    const __m128 dy2v = _mm_set1_ps(dy2);
    for (; x < xEnd; x += 4) {
      int n = x + 4 <= limit ? 4 : xEnd - x;
      __m128 dx = _mm_add_ps(_mm_set1_ps(float(x) + 0.5f - cx_), _mm_set_ps(3, 2, 1, 0));
      __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dy2v));
      __m128 co = _mm_min_ps(_mm_max_ps(_mm_sub_ps(outer_, d), zero), one);
      __m128 ci = _mm_min_ps(_mm_max_ps(_mm_sub_ps(inner_, d), zero), one);
      __m128 f = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(co, ci), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
      __m128i cov = _mm_cvttps_epi32(f);
      cov = _mm_packs_epi32(cov, cov);  // 16-bit: lanes 0..3 = pixels 0..3
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(cov, izero)) == 0xFFFF) continue;
      alignas(16) uint32_t buf[4];
      uint32_t* dst = row + x;
      if (n < 4) {
        for (int i = 0; i < n; ++i) buf[i] = dst[i];
        dst = buf;
      }
      __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
      __m128i pc = _mm_unpacklo_epi16(cov, cov);  // pixel i's coverage in lanes 2i, 2i+1
      __m128i c01 = _mm_unpacklo_epi32(pc, pc), c23 = _mm_unpackhi_epi32(pc, pc);
      __m128i lo = overLanes(div255(_mm_mullo_epi16(col_, c01)), _mm_unpacklo_epi8(px, izero));
      __m128i hi = overLanes(div255(_mm_mullo_epi16(col_, c23)), _mm_unpackhi_epi8(px, izero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
      if (n < 4) {
        for (int i = 0; i < n; ++i) row[x + i] = buf[i];
      }
    }
  }

 private:
  __m128 outer_, inner_;
  __m128i col_;
  float cx_;
};
#else
class Rim {
 public:
  Rim(const Circle& c, uint32_t color) : c_(c), color_(color) {}
  void operator()(uint32_t* row, int x, int xEnd, float dy2, int) const {
    for (; x < xEnd; ++x) {
      float dx = float(x) + 0.5f - c_.cx;
      float d = rootOf(dx * dx + dy2);
      float cov =
          std::clamp(c_.outer - d + 0.5f, 0.0f, 1.0f) - std::clamp(c_.inner - d + 0.5f, 0.0f, 1.0f);
      uint32_t f = uint32_t(cov * 255.0f + 0.5f);
      if (f) row[x] = blendOver(scalePixel(color_, f), row[x]);
    }
  }

 private:
  Circle c_;
  uint32_t color_;
};
#endif

}  // namespace

void fillCircle(Image& target, const Circle& c, uint32_t color, int x0, int y0, int x1, int y1,
                int slack) {
  int limit = x1 + std::clamp(slack, 0, 3);
  float reach = c.outer + 0.5f;
  y0 = std::max(y0, int(std::max(std::floor(c.cy - reach), -1e7f)));
  y1 = std::min(y1, int(std::min(std::ceil(c.cy + reach), 1e7f)));
  const Rim rim(c, color);
  bool hole = c.inner > 0;
  for (int y = y0; y < y1; ++y) {
    float dy = float(y) + 0.5f - c.cy, dy2 = dy * dy;
    Span any = spanWithin(c.cx, reach, dy2);
    int xa = std::max(any.a, x0), xb = std::min(any.b, x1);
    if (xa >= xb) continue;
    uint32_t* row = target.row(y);
    // Fully covered: inside the outer rim's inner edge and outside the hole's outer edge.
    Span full = spanWithin(c.cx, c.outer - 0.5f, dy2);
    Span touch = hole ? spanWithin(c.cx, c.inner + 0.5f, dy2) : Span{};
    if (touch.empty()) {
      int a = std::clamp(full.a, xa, xb), b = std::clamp(full.b, a, xb);
      // The left rim is rounded up to whole chunks (the extra pixels are fully covered and
      // the formula gives them exactly that), the right one may run past xb.
      int a4 = xa + ((a - xa + 3) & ~3);
      if (a4 >= b) {
        rim(row, xa, xb, dy2, limit);
        continue;
      }
      rim(row, xa, a4, dy2, a4);
      blendSpan(row + a4, b - a4, color);
      rim(row, b, xb, dy2, limit);
      continue;
    }
    // Zero: inside the hole's inner edge. The pieces are disjoint and in this order.
    Span left{full.a, std::min(full.b, touch.a)}, right{std::max(full.a, touch.b), full.b};
    Span zero = spanWithin(c.cx, c.inner - 0.5f, dy2);
    int x = xa;
    for (auto [s, solid] : {std::pair{left, true}, {zero, false}, {right, true}}) {
      int a = std::clamp(s.a, x, xb), b = std::clamp(s.b, a, xb);
      if (a >= b) continue;
      rim(row, x, a, dy2, a);
      if (solid) blendSpan(row + a, b - a, color);
      x = b;
    }
    rim(row, x, xb, dy2, limit);
  }
}

}  // namespace korv::raster
