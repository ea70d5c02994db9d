// Coverage accumulation and constant-colour span blending.
#include "engine/render/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/render/blend_sse2.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korv::raster {

// The hot loops are built twice, for AVX2 and for the SSE2 baseline, and picked at load time.
// Not on Windows: PE has no ifunc, and GCC there misaligns 32-byte spills (SSE2 only).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#define KORV_HOT __attribute__((target_clones("avx2", "default")))
#else
#define KORV_HOT
#endif

namespace {
// Marked cells are turned into pixels kChunk at a time (one SSE register of pixels).
constexpr int kChunk = 4;
}  // namespace

#if defined(__SSE2__)
using sse2::div255;
using sse2::overLanes;
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#define KORV_HAS_AVX2_SPAN 1
namespace {
// Constant source over 8 pixels a step; returns how many pixels it did (a multiple of 8).
__attribute__((target("avx2"))) int blendSpanAvx2(uint32_t* dst, int n, uint32_t src,
                                                  uint32_t inv) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(src)), zero);
  const __m256i k = _mm256_set1_epi16(short(inv)), bias = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // s + d * inv / 255 (rounded) on 16-bit lanes, low and high pixel pairs of each lane.
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), k), bias);
    __m256i y = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), k), bias);
    __m256i lo =
        _mm256_add_epi16(s, _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8));
    __m256i hi =
        _mm256_add_epi16(s, _mm256_srli_epi16(_mm256_add_epi16(y, _mm256_srli_epi16(y, 8)), 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
const bool kAvx2 = __builtin_cpu_supports("avx2");
}  // namespace
#endif

void blendSpan(uint32_t* dst, int n, uint32_t src) {
  uint32_t inv = 255 - (src >> 24);
  if (inv == 0) {
    std::fill(dst, dst + n, src);
    return;
  }
  int i = 0;
#if defined(KORV_HAS_AVX2_SPAN)
  if (kAvx2 && n >= 8) i = blendSpanAvx2(dst, n, src, inv);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_unpacklo_epi8(_mm_set1_epi32(int(src)), zero);
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = overLanes(s, _mm_unpacklo_epi8(d, zero));
    __m128i hi = overLanes(s, _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) dst[i] = src + scalePixel(dst[i], inv);
}

void Coverage::begin(int x0, int y0, int x1, int y1, int slack) {
  slack_ = std::clamp(slack, 0, kChunk - 1);
  x0_ = x0;
  y0_ = y0;
  w_ = x1 - x0;
  h_ = y1 - y0;
  // Edges change cells 0..w_+1 but write whole groups of 4 from there (up to w_ + 4).
  stride_ = (w_ + 12) & ~7;
  maskWords_ = (w_ + 2 + 63) / 64;
  // The buffers are all zero between items (fill() clears what it reads), so growing only
  // has to append zeros.
  size_t cells = size_t(stride_) * h_, words = size_t(maskWords_) * h_;
  if (acc_.size() < cells) acc_.resize(cells, 0.0f);
  if (mask_.size() < words) mask_.resize(words, 0);
}

// Edges are evaluated from their original equation at every row boundary (never stepped
// from a clipped start), so a shape gives bit-identical coverage however it is cut in bands.
KORV_HOT void Coverage::addEdge(Vec2 a, Vec2 b) {
  if (a.y == b.y) return;
  float dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  float ya = std::max(a.y, float(y0_)), yb = std::min(b.y, float(y0_ + h_));
  if (!(ya < yb)) return;  // also drops NaN
  Edge e{a.x - float(x0_), a.y, (b.x - a.x) / (b.y - a.y), dir};
  float w = float(w_);
  float xa = e.at(ya), xb = e.at(yb);
  if (xa <= 0 && xb <= 0) return line(e, ya, yb, 0);
  if (xa >= w && xb >= w) return right(e, ya, yb);
  if (xa >= 0 && xa <= w && xb >= 0 && xb <= w) return line(e, ya, yb, -1);
  // The edge crosses a side of the box: cut it where it does. Parts left of the box still
  // change the coverage of every pixel to their right, so they collapse onto x = 0; parts
  // right of it only matter past the box (see right()).
  float cuts[4] = {ya, yb, yb, yb};
  int n = 1;
  for (float x : {0.0f, w}) {
    float y = e.y + (x - e.x) / e.dxdy;
    if (y > ya && y < yb) cuts[n++] = y;
  }
  cuts[n] = yb;
  for (int i = 1; i <= n; ++i) {  // at most four values: insertion sort
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  for (int i = 0; i < n; ++i) {
    float y0 = cuts[i], y1 = cuts[i + 1];
    if (y0 >= y1) continue;
    float xm = e.at(0.5f * (y0 + y1));
    if (xm <= 0) {
      line(e, y0, y1, 0);
    } else if (xm < w) {
      line(e, y0, y1, -1);
    } else {
      right(e, y0, y1);
    }
  }
}

// Marks cells c0..c1 of one row.
static inline void markCells(uint64_t* words, int c0, int c1) {
  int w0 = c0 >> 6, w1 = c1 >> 6;
  uint64_t head = ~uint64_t(0) << (c0 & 63), tail = ~uint64_t(0) >> (63 - (c1 & 63));
  if (w0 == w1) {
    words[w0] |= head & tail;
    return;
  }
  words[w0] |= head;
  for (int w = w0 + 1; w < w1; ++w) words[w] = ~uint64_t(0);
  words[w1] |= tail;
}

// In a row an edge spans [xl, xr] (box-local, >= 0) with signed height d; pixel c gains
// d * (the mean fraction of [c, c+1] right of the edge). With A(v) = mean over the edge of
// max(0, v - x) that is F(c) = d * (A(c+1) - A(c)), and the cell stores F(c) - F(c-1) so
// that a prefix sum along the row gives coverage. A(v) = (t - xl)^2 / (2 (xr - xl)) +
// max(0, v - xr) with t = clamp(v, xl, xr); it is 0 up to xl, so cells [floor(xl),
// ceil(xr)] are the only ones that change.
static inline void addCells(float* row, int il, int ce, float xl, float xr, float d) {
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 vl = _mm_set1_ps(xl), vr = _mm_set1_ps(xr), vd = _mm_set1_ps(d);
  const __m128 half = _mm_set1_ps(0.5f / std::max(xr - xl, 1e-6f));
  const __m128 last = _mm_set1_ps(float(ce));
  __m128 pos = _mm_add_ps(_mm_set1_ps(float(il)), _mm_set_ps(3, 2, 1, 0));
  __m128 aCarry = zero, fCarry = zero;  // lane 0: A(b) and F(b - 1) for the block at b
  for (int b = il; b <= ce; b += 4) {
    __m128 v = _mm_add_ps(pos, one);
    __m128 t = _mm_sub_ps(_mm_min_ps(_mm_max_ps(v, vl), vr), vl);
    __m128 av = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(t, t), half), _mm_max_ps(_mm_sub_ps(v, vr), zero));
    __m128 rot = _mm_shuffle_ps(av, av, _MM_SHUFFLE(2, 1, 0, 3));
    __m128 f = _mm_sub_ps(av, _mm_move_ss(rot, aCarry));
    aCarry = rot;
    __m128 frot = _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 1, 0, 3));
    __m128 delta = _mm_mul_ps(vd, _mm_sub_ps(f, _mm_move_ss(frot, fCarry)));
    fCarry = frot;
    // Past ceil(xr) the change is zero but for rounding; untouched cells must stay zero.
    delta = _mm_and_ps(delta, _mm_cmple_ps(pos, last));
    _mm_storeu_ps(row + b, _mm_add_ps(_mm_loadu_ps(row + b), delta));
    pos = _mm_add_ps(pos, _mm_set1_ps(4.0f));
  }
#else
  float half = 0.5f / std::max(xr - xl, 1e-6f), aPrev = 0, fPrev = 0;
  for (int c = il; c <= ce; ++c) {
    float v = float(c + 1), t = std::clamp(v, xl, xr) - xl;
    float av = t * t * half + std::max(v - xr, 0.0f);
    float f = d * (av - aPrev);
    row[c] += f - fPrev;
    fPrev = f;
    aPrev = av;
  }
#endif
}

// Parts of an edge right of the box change no pixel in it, but the slack pixels past it
// only get their zero coverage if those parts count: they collapse onto cell w_. A shape not
// cut on the right has such parts only on the box's right side (or by rounding).
void Coverage::right(const Edge& e, float y0, float y1) {
  if (slack_) line(e, y0, y1, w_);
}

// Accumulates the part y0..y1 of an edge inside the box (all in cell `collapseAt` if >= 0).
KORV_HOT void Coverage::line(const Edge& edge, float y0, float y1, int collapseAt) {
  const Edge e = edge;  // a copy: cell stores cannot alias it, so it stays in registers
  int yBegin = int(std::floor(y0)), yEnd = int(std::ceil(y1));
  const size_t stride = size_t(stride_), words = size_t(maskWords_);
  float* row = acc_.data() + size_t(yBegin - y0_) * stride;
  uint64_t* mask = mask_.data() + size_t(yBegin - y0_) * words;
  if (collapseAt >= 0) {  // the whole height of the edge in the row lands in one cell
    // Only cell 0 is marked: no chunk starts at cell w_, which the last chunk reads anyway.
    const int c = collapseAt;
    const uint64_t bit = c == 0;
    for (int y = yBegin; y < yEnd; ++y, row += stride, mask += words) {
      row[c] += (std::min(float(y + 1), y1) - std::max(float(y), y0)) * e.dir;
      mask[0] |= bit;
    }
    return;
  }
  float w = float(w_);
  float x = std::clamp(e.at(y0), 0.0f, w);  // the edge's x at the top of the current row
  for (int y = yBegin; y < yEnd; ++y, row += stride, mask += words) {
    float yt = std::max(float(y), y0), yb = std::min(float(y + 1), y1);
    float xn = std::clamp(e.at(yb), 0.0f, w);
    float xl = std::min(x, xn), xr = std::max(x, xn);
    x = xn;
    int il = int(xl), ce = int(xr);
    ce += float(ce) < xr;
    float d = (yb - yt) * e.dir;
    if (ce - il <= 1) {  // within one pixel: the mean x splits d between two cells
      float mid = 0.5f * (xl + xr) - float(il);
      row[il] += d * (1 - mid);
      row[il + 1] += d * mid;
    } else {
      addCells(row, il, ce, xl, xr, d);
    }
    if (words == 1) {  // boxes up to 62 pixels wide: one word per row
      mask[0] |= (~uint64_t(0) << il) & (~uint64_t(0) >> (63 - ce));
    } else {
      markCells(mask, il, ce);
    }
  }
}

namespace {

inline uint32_t coverage255(float run) {
  float c = std::fabs(run);
  return c >= 1.0f ? 255u : uint32_t(c * 255.0f + 0.5f);
}

inline void spanAt(uint32_t* dst, int n, uint32_t color, float run) {
  if (n <= 0) return;
  uint32_t cov = coverage255(run);
  if (cov == 0) return;
  blendSpan(dst, n, cov == 255 ? color : scalePixel(color, cov));
}

}  // namespace

// Turns kChunk cells into coverage (prefix sum from `run`), zeroes them and blends `color`
// through that coverage into the first n (<= kChunk) pixels.
static inline void blendChunk(uint32_t* dst, float* cell, int n, uint32_t color, float& run) {
  static_assert(kChunk == 4);
#if defined(__SSE2__)
  __m128 a = _mm_loadu_ps(cell);
  _mm_storeu_ps(cell, _mm_setzero_ps());
  a = _mm_add_ps(a, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)));
  a = _mm_add_ps(a, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 8)));
  a = _mm_add_ps(a, _mm_set1_ps(run));
  run = _mm_cvtss_f32(_mm_shuffle_ps(a, a, 0xFF));
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  a = _mm_min_ps(_mm_and_ps(a, absMask), _mm_set1_ps(1.0f));
  __m128i c32 = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
  const __m128i izero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(c32, izero)) == 0xFFFF) return;
  __m128i cov = _mm_packs_epi32(c32, c32);    // 16-bit: lanes 0..3 = pixels 0..3
  __m128i pc = _mm_unpacklo_epi16(cov, cov);  // pixel i's coverage in lanes 2i, 2i+1
  __m128i c01 = _mm_unpacklo_epi32(pc, pc), c23 = _mm_unpackhi_epi32(pc, pc);
  const __m128i col = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), izero);
  alignas(16) uint32_t buf[kChunk];
  uint32_t* px = dst;
  if (n < kChunk) {
    for (int i = 0; i < n; ++i) buf[i] = dst[i];
    px = buf;
  }
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
  __m128i lo = overLanes(div255(_mm_mullo_epi16(col, c01)), _mm_unpacklo_epi8(d, izero));
  __m128i hi = overLanes(div255(_mm_mullo_epi16(col, c23)), _mm_unpackhi_epi8(d, izero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(lo, hi));
  if (n < kChunk) {
    for (int i = 0; i < n; ++i) dst[i] = buf[i];
  }
#else
  float cov[kChunk];
  for (int i = 0; i < kChunk; ++i) {
    run += cell[i];
    cell[i] = 0;
    cov[i] = run;
  }
  for (int i = 0; i < n; ++i) {
    uint32_t c = coverage255(cov[i]);
    if (c) dst[i] = blendOver(scalePixel(color, c), dst[i]);
  }
#endif
}

// Walks the marked cells of a row in order: each marked cell starts a chunk blended pixel by
// pixel; the unmarked pixels between chunks share the running coverage and are one span.
inline __attribute__((always_inline)) void Coverage::fillRow(uint32_t* dst, float* row,
                                                             uint64_t* mask, uint32_t color) const {
  float run = 0;
  int x = 0;
  for (int wi = 0; wi < maskWords_; ++wi) {
    uint64_t bits = mask[wi];
    mask[wi] = 0;
    int base = wi * 64;
    if (x - base >= 64) continue;
    if (x > base) bits &= ~uint64_t(0) << (x - base);
    while (bits) {
      int c = base + std::countr_zero(bits);
      if (c >= w_) break;
      spanAt(dst + x, c - x, color, run);
      blendChunk(dst + c, row + c, std::min(kChunk, w_ + slack_ - c), color, run);
      x = c + kChunk;
      int skip = x - base;
      bits = skip >= 64 ? 0 : bits & (~uint64_t(0) << skip);
    }
  }
  spanAt(dst + x, w_ - x, color, run);
  // Cells at and past the box edge hold writes no pixel reads; clear them for the next item.
  std::fill(row + w_, row + w_ + kChunk, 0.0f);
}

KORV_HOT void Coverage::fill(Image& target, uint32_t color) {
  for (int r = 0; r < h_; ++r) {
    fillRow(target.row(y0_ + r) + x0_, acc_.data() + size_t(r) * stride_,
            mask_.data() + size_t(r) * maskWords_, color);
  }
}

}  // namespace korv::raster
