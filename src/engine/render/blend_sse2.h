// SSE2 building blocks of premultiplied source-over blending, shared by the rasterisers.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>

namespace korv::raster::sse2 {

// x / 255, rounded, on 16-bit lanes holding products of two bytes.
inline __m128i div255(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two premultiplied pixels (16-bit lanes) over two destination pixels.
inline __m128i overLanes(__m128i src, __m128i dst) {
  __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
  __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), sa);
  return _mm_add_epi16(src, div255(_mm_mullo_epi16(dst, inv)));
}

}  // namespace korv::raster::sse2
#endif
