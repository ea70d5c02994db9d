// Image draws (text, glows, sprites): each row of the item's box inside the band is first
// sampled into a small buffer of premultiplied source pixels (bilinear, or a plain copy for
// images at whole-pixel offsets), then blended over the target in SIMD runs that skip fully
// transparent chunks and store opaque ones directly. The arithmetic is the scalar formula's
// on 16-bit lanes, so every pixel is bit-identical on every path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/blend_sse2.h"
#include "engine/render/raster.h"
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korv::raster {

namespace {

// Pixels sampled per buffer; a row wider than this goes in several runs.
constexpr int kRun = 256;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#define KORV_HAS_AVX2_IMAGE 1
#define KORV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// x / 255, rounded, on 16-bit lanes holding products of two bytes.
KORV_AVX2_INLINE __m256i div255x16(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}
// Premultiplied source-over on 16-bit lanes (four pixels).
KORV_AVX2_INLINE __m256i overx16(__m256i s, __m256i d) {
  __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  return _mm256_add_epi16(
      s, div255x16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), sa))));
}
// Eight pixels a step of blendRow below; returns how many pixels it did (a multiple of 8).
__attribute__((target("avx2"))) int blendRowAvx2(uint32_t* dst, const uint32_t* under,
                                                 const uint32_t* src, int n, uint32_t alpha) {
  const __m256i zero = _mm256_setzero_si256(), k = _mm256_set1_epi16(short(alpha));
  const __m256i alphaHi = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_testz_si256(s, s)) {
      if (under != dst)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i)));
      continue;
    }
    __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    if (alpha != 255) {
      sl = div255x16(_mm256_mullo_epi16(sl, k));
      sh = div255x16(_mm256_mullo_epi16(sh, k));
      s = _mm256_packus_epi16(sl, sh);
    }
    __m256i* out = reinterpret_cast<__m256i*>(dst + i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaHi), alphaHi)) == -1) {
      _mm256_storeu_si256(out, s);  // opaque: source-over is the source
      continue;
    }
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
    __m256i lo = overx16(sl, _mm256_unpacklo_epi8(d, zero));
    __m256i hi = overx16(sh, _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(out, _mm256_packus_epi16(lo, hi));
  }
  return i;
}
const bool kAvx2 = __builtin_cpu_supports("avx2");
#endif

// dst = n premultiplied pixels of src, each first scaled by alpha/255 (alpha 1..255), over
// those of `under` (which may be dst itself). Where src is zero the result is under's pixel,
// so whole transparent chunks are skipped (or copied when under is another row).
void blendRow(uint32_t* dst, const uint32_t* under, const uint32_t* src, int n, uint32_t alpha) {
  int i = 0;
#if defined(KORV_HAS_AVX2_IMAGE)
  if (kAvx2) i = blendRowAvx2(dst, under, src, n, alpha);
#endif
#if defined(__SSE2__)
  using sse2::div255;
  const __m128i zero = _mm_setzero_si128(), k = _mm_set1_epi16(short(alpha));
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) {
      if (under != dst)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i)));
      continue;
    }
    __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    if (alpha != 255) {
      sl = div255(_mm_mullo_epi16(sl, k));
      sh = div255(_mm_mullo_epi16(sh, k));
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
    __m128i lo = sse2::overLanes(sl, _mm_unpacklo_epi8(d, zero));
    __m128i hi = sse2::overLanes(sh, _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(out, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    uint32_t s = alpha == 255 ? src[i] : scalePixel(src[i], alpha);
    dst[i] = s ? blendOver(s, under[i]) : under[i];
  }
}

// An image alpha on the 0..255 scale the blends use.
uint32_t alphaOf(float alpha) {
  return uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

inline uint32_t lerpPixel(uint32_t p, uint32_t q, uint32_t f) {
  return scalePixel(p, 255 - f) + scalePixel(q, f);
}

inline uint32_t texel(const Image& im, int x, int y) {
  if (unsigned(x) >= unsigned(im.width) || unsigned(y) >= unsigned(im.height)) return 0;
  return im.at(x, y);
}

// floor through int conversion (the SSE2 baseline has no rounding instruction); |v| stays
// below the image size here.
inline int floorInt(float v) {
  int i = int(v);
  return i - (float(i) > v);
}

// Bilinear samples in fours: each pixel's four texels and weights are gathered, then blended
// across (fx) first and down (fy) after, each step rounded to 8 bits, two pixels a register.
class Bilinear {
 public:
  explicit Bilinear(const Image& im) : im_(im) {}

  // Samples n pixels of a row starting at texel-centre coordinates (u, v), stepping (du, dv);
  // pixels whose footprint misses the image are zero.
  void row(uint32_t* out, int n, float& u, float& v, float du, float dv) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) four(out + i, u, v, du, dv);
#endif
    for (; i < n; ++i, u += du, v += dv) one(out + i, u, v);
    flushBatch();
  }

 private:
  void one(uint32_t* out, float u, float v) {
    if (u <= -1 || v <= -1 || u >= float(im_.width) || v >= float(im_.height)) {
      *out = 0;
      return;
    }
    int ix = floorInt(u), iy = floorInt(v);
    uint32_t fx = uint32_t((u - float(ix)) * 255.0f + 0.5f);
    uint32_t fy = uint32_t((v - float(iy)) * 255.0f + 0.5f);
    gather(out, ix, iy, fx, fy);
  }

#if defined(__SSE2__)
  // Four pixels of one(): the coordinates still step one add at a time (the same floats), the
  // range test, floor and fractions run on all four at once.
  void four(uint32_t* out, float& u, float& v, float du, float dv) {
    alignas(16) float us[4], vs[4];
    for (int k = 0; k < 4; ++k, u += du, v += dv) us[k] = u, vs[k] = v;
    __m128 uv = _mm_load_ps(us), vv = _mm_load_ps(vs);
    const __m128 minus1 = _mm_set1_ps(-1.0f);
    __m128 out4 = _mm_or_ps(_mm_or_ps(_mm_cmple_ps(uv, minus1), _mm_cmple_ps(vv, minus1)),
                            _mm_or_ps(_mm_cmpge_ps(uv, _mm_set1_ps(float(im_.width))),
                                      _mm_cmpge_ps(vv, _mm_set1_ps(float(im_.height)))));
    int outside = _mm_movemask_ps(out4);
    if (outside == 0xF) {
      std::fill(out, out + 4, 0u);
      return;
    }
    alignas(16) int ix[4], iy[4], fx[4], fy[4];
    floorAndFraction(uv, ix, fx);
    floorAndFraction(vv, iy, fy);
    for (int k = 0; k < 4; ++k) {
      if (outside >> k & 1) {
        out[k] = 0;
      } else {
        gather(out + k, ix[k], iy[k], uint32_t(fx[k]), uint32_t(fy[k]));
      }
    }
  }

  // floorInt of each lane and the fraction above it in 1/255 steps, rounded.
  static void floorAndFraction(__m128 x, int* whole, int* frac) {
    __m128i i = _mm_cvttps_epi32(x);
    __m128 f = _mm_cvtepi32_ps(i);
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(f, x)));  // -1 where truncation rounded up
    f = _mm_cvtepi32_ps(i);
    __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, f), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), i);
    _mm_store_si128(reinterpret_cast<__m128i*>(frac), _mm_cvttps_epi32(t));
  }
#endif

  // Queues one pixel, or writes it at once when its four texels are equal: then the sample is
  // that texel exactly (p*(255-f)/255 and p*f/255 add up to p, and neither has a fraction of
  // one half to round both up). Clear gaps and solid interiors take this way.
  void gather(uint32_t* dst, int ix, int iy, uint32_t fx, uint32_t fy) {
    uint32_t t00, t10, t01, t11;
    if (ix >= 0 && iy >= 0 && ix + 1 < im_.width && iy + 1 < im_.height) {
      const uint32_t* top = im_.row(iy) + ix;
      const uint32_t* bottom = top + im_.width;
      t00 = top[0], t10 = top[1], t01 = bottom[0], t11 = bottom[1];
    } else {
      t00 = texel(im_, ix, iy), t10 = texel(im_, ix + 1, iy);
      t01 = texel(im_, ix, iy + 1), t11 = texel(im_, ix + 1, iy + 1);
    }
    if (t00 == t10 && t00 == t01 && t00 == t11) {
      *dst = t00;
      return;
    }
    int k = count_++;
    t00_[k] = t00, t10_[k] = t10, t01_[k] = t01, t11_[k] = t11;
    fx_[k] = uint16_t(fx), fy_[k] = uint16_t(fy);
    dst_[k] = dst;
    if (count_ == 4) flushBatch();
  }

  void flushBatch() {
    if (count_ == 0) return;
    uint32_t px[4];
    blend4(px);
    for (int k = 0; k < count_; ++k) *dst_[k] = px[k];
    count_ = 0;
  }

#if defined(__SSE2__)
  // Pixels 0,1 (lo) or 2,3 (hi) of the batch: across then down.
  static __m128i half(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wx, __m128i wy) {
    using sse2::div255;
    const __m128i ff = _mm_set1_epi16(255);
    auto lerp = [&](__m128i p, __m128i q, __m128i f) {
      return _mm_add_epi16(div255(_mm_mullo_epi16(p, _mm_sub_epi16(ff, f))),
                           div255(_mm_mullo_epi16(q, f)));
    };
    return lerp(lerp(a, b, wx), lerp(c, d, wx), wy);
  }

  void blend4(uint32_t* px) const {
    auto load = [](const uint32_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i a = load(t00_), b = load(t10_), c = load(t01_), d = load(t11_);
    // Each pixel's weight in its four lanes: pixels 0,1 in lo, 2,3 in hi.
    __m128i fx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fx_));
    __m128i fy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fy_));
    fx = _mm_unpacklo_epi16(fx, fx);
    fy = _mm_unpacklo_epi16(fy, fy);
    __m128i lo =
        half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero),
             _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(fx, fx), _mm_unpacklo_epi32(fy, fy));
    __m128i hi =
        half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero),
             _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(fx, fx), _mm_unpackhi_epi32(fy, fy));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(lo, hi));
  }
#else
  void blend4(uint32_t* px) const {
    for (int k = 0; k < count_; ++k) {
      uint32_t top = lerpPixel(t00_[k], t10_[k], fx_[k]);
      uint32_t bottom = lerpPixel(t01_[k], t11_[k], fx_[k]);
      px[k] = lerpPixel(top, bottom, fy_[k]);
    }
  }
#endif

  const Image& im_;
  int count_ = 0;
  alignas(16) uint32_t t00_[4] = {}, t10_[4] = {}, t01_[4] = {}, t11_[4] = {};
  alignas(8) uint16_t fx_[4] = {}, fy_[4] = {};
  uint32_t* dst_[4] = {};
};

// Image drawn at an integer offset without scaling: its rows blended as they are.
void drawTranslated(Image& target, const Image& image, int ox, int oy, uint32_t alpha255, int x0,
                    int y0, int x1, int y1) {
  x0 = std::max(x0, ox);
  y0 = std::max(y0, oy);
  x1 = std::min(x1, ox + image.width);
  y1 = std::min(y1, oy + image.height);
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y) {
    uint32_t* dst = target.row(y) + x0;
    blendRow(dst, dst, image.row(y - oy) + (x0 - ox), x1 - x0, alpha255);
  }
}

}  // namespace

bool wholePixelOffset(const Affine& m, int& ox, int& oy) {
  if (!m.isTranslationOnly() || m.tx != std::floor(m.tx) || m.ty != std::floor(m.ty) ||
      !(std::fabs(m.tx) < 1e8f && std::fabs(m.ty) < 1e8f))
    return false;
  ox = int(m.tx), oy = int(m.ty);
  return true;
}

void drawTranslatedFrom(Image& target, const Image& under, const Image& image, int ox, int oy,
                        float alpha, int x0, int y0, int x1, int y1) {
  const uint32_t a = alphaOf(alpha);
  const int w = target.width;
  const int xa = std::max(x0, ox), xb = std::min(x1, ox + image.width);
  const int ya = std::max(y0, oy), yb = std::min(y1, oy + image.height);
  const bool blends = a != 0 && xa < xb && image.height > 0;
  for (int y = y0; y < y1; ++y) {
    uint32_t* dst = target.row(y);
    const uint32_t* u = under.row(y);
    if (!blends || y < ya || y >= yb) {
      std::copy(u, u + w, dst);
      continue;
    }
    std::copy(u, u + xa, dst);
    blendRow(dst + xa, u + xa, image.row(y - oy) + (xa - ox), xb - xa, a);
    std::copy(u + xb, u + w, dst + xb);
  }
}

Affine invert(const Affine& m) {
  float det = m.a * m.d - m.b * m.c;
  if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
  float ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  return {ia, ib, ic, id, -(ia * m.tx + ic * m.ty), -(ib * m.tx + id * m.ty)};
}

void drawImage(Image& target, const Image& image, const Affine& m, float alpha, int x0, int y0,
               int x1, int y1) {
  uint32_t alpha255 = alphaOf(alpha);
  if (alpha255 == 0 || image.width <= 0 || image.height <= 0) return;
  if (int ox, oy; wholePixelOffset(m, ox, oy))
    return drawTranslated(target, image, ox, oy, alpha255, x0, y0, x1, y1);
  Affine inv = invert(m);
  uint32_t buf[kRun];
  Bilinear sampler(image);
  for (int y = y0; y < y1; ++y) {
    uint32_t* dst = target.row(y);
    // Texel-centre space: sample at the pixel centre, shifted so texel centres are integers.
    float py = float(y) + 0.5f;
    float u = inv.a * (float(x0) + 0.5f) + inv.c * py + inv.tx - 0.5f;
    float v = inv.b * (float(x0) + 0.5f) + inv.d * py + inv.ty - 0.5f;
    for (int x = x0; x < x1; x += kRun) {
      int n = std::min(kRun, x1 - x);
      sampler.row(buf, n, u, v, inv.a, inv.b);
      blendRow(dst + x, dst + x, buf, n, alpha255);
    }
  }
}

}  // namespace korv::raster
