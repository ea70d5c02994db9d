// GpuAtlas: radius and width buckets, sprite and profile coverage, shelf packing.
#include "engine/render/gpu_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korv {
namespace {

constexpr float kBucketStep = 1.03f;  // neighbouring sprite radii; the rim ramp scales by < 1.5 %
constexpr float kRingSteps = 8;       // ring widths kept to 1/8 px of the sprite
constexpr float kProfileSteps = 16;   // stroke widths kept to 1/16 px
constexpr float kMaxProfileWidth = 64;
constexpr int kGap = 1;    // free texels between entries
constexpr int kWhite = 4;  // the white block's side
// Each entry kind is kept apart by its own high bit. A circle key holds its bucket index in the
// low 32 bits and its ring width from bit 32 up.
constexpr uint64_t kProfileKey = 1ull << 63;
constexpr uint64_t kRampKey = 1ull << 62;
constexpr int kRampTexels = 1024;  // 1/16 px apart

// Radius of each sprite bucket, from 1 px up past the largest.
const std::vector<float>& bucketRadii() {
  // Index k holds kBucketStep to the power k (1, 1.03, 1.0609, ...). The table is built once by
  // repeated multiplication, and findCircle inverts it with a logarithm.
  static const std::vector<float> radii = [] {
    std::vector<float> r;
    for (float x = 1; x < GpuAtlas::kMaxRadius * kBucketStep; x *= kBucketStep) r.push_back(x);
    return r;
  }();
  return radii;
}

}  // namespace

GpuAtlas::GpuAtlas() {
  reset();
}

// Forgets every entry, the recent cache and any uploads not yet taken, then queues the white block
// at the origin again. The first shelf restarts just right of it.
void GpuAtlas::reset() {
  recent_.fill({});
  entries_.clear();
  pending_.clear();
  pending_.push_back({0, 0, kWhite, kWhite, std::vector<uint32_t>(kWhite * kWhite, 0xFFFFFFFFu)});
  shelfX_ = kWhite + kGap, shelfY_ = 0, shelfH_ = kWhite + kGap;
}

// Entries go left to right along the current shelf. When shelfX_ + w would pass kSize, a new shelf
// starts below the tallest entry of the old one, at x 0. Space is only reclaimed by reset.
bool GpuAtlas::pack(int w, int h, int& x, int& y) {
  if (shelfX_ + w > kSize) {
    shelfY_ += shelfH_;
    shelfX_ = 0;
    shelfH_ = 0;
  }
  // A failed call may already have opened a new shelf.
  if (w > kSize || shelfY_ + h > kSize) return false;
  x = shelfX_, y = shelfY_;
  shelfX_ += w + kGap;
  shelfH_ = std::max(shelfH_, h + kGap);
  return true;
}

// Memoises findCircle in a direct-mapped cache hashed from the two floats' bit patterns. A
// colliding pair replaces the slot, only exact float equality hits, and failures are never cached,
// so a request that does not fit is retried in full on each call.
bool GpuAtlas::circle(float outer, float inner, Sprite& out) {
  uint32_t bits[2];
  std::memcpy(bits, &outer, 4);
  std::memcpy(bits + 1, &inner, 4);
  // The top ten bits of the mixed 32-bit hash pick the slot, 0 to 1023.
  Recent& r = recent_[((bits[0] * 0x9E3779B1u) ^ (bits[1] * 0x85EBCA6Bu)) >> 22];
  if (r.outer == outer && r.inner == inner) {
    out = r.sprite;
    return true;
  }
  if (!findCircle(outer, inner, out)) return false;
  r = {outer, inner, out};
  return true;
}

bool GpuAtlas::findCircle(float outer, float inner, Sprite& out) {
  if (!(outer >= 1) || !(outer <= kMaxRadius)) return false;
  static const float logStep = std::log(kBucketStep);
  const std::vector<float>& radii = bucketRadii();
  // Picks the nearest bucket by logarithm. Outer 10 gives ln 10 / ln 1.03 ≈ 77.9, so k is 78, the
  // radius is about 10.03 and fit is about 0.997.
  size_t k = size_t(std::lround(std::log(outer) / logStep));
  if (k >= radii.size()) return false;
  float radius = radii[k], fit = outer / radius;
  int widthKey = 0;
  float hole = -1;
  if (inner > 0) {
    // Ring width is counted in eighths of a pixel at the bucket's scale. Outer 10 and inner 8 give
    // 2 / 0.997 * 8 ≈ 16.05, which rounds to 16, so hole is 10.03 − 2 = 8.03. Rings that round to
    // the same eighth share one sprite.
    widthKey = std::max(1, int(std::lround((outer - inner) / fit * kRingSteps)));
    hole = radius - float(widthKey) / kRingSteps;
    if (hole < 0.5f) return false;  // a pinhole: the mesh draws it exactly
  }
  uint64_t key = uint64_t(k) | uint64_t(widthKey) << 32;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    Entry e;
    e.radius = radius;
    // Small radii get 4 texels per pixel and larger ones 2. The side covers radius + 1 each way
    // plus a texel: radius 10.03 gives ceil(11.03 * 4) = 45, so the size is 92.
    e.scale = radius < 16 ? 4.0f : 2.0f;
    e.size = 2 * int(std::ceil((radius + 1) * e.scale)) + 2;
    if (!pack(e.size, e.size, e.x, e.y)) return false;
    Upload& up = pending_.emplace_back();
    up = {e.x, e.y, e.size, e.size, std::vector<uint32_t>(size_t(e.size) * size_t(e.size))};
    float mid = float(e.size) * 0.5f;
    for (int j = 0; j < e.size; ++j) {
      float dy = (float(j) + 0.5f - mid) / e.scale;
      for (int i = 0; i < e.size; ++i) {
        float dx = (float(i) + 0.5f - mid) / e.scale, d = std::sqrt(dx * dx + dy * dy);
        float c = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
        if (hole > 0) c -= std::clamp(hole - d + 0.5f, 0.0f, 1.0f);
        // Multiplying by 0x01010101 copies the coverage byte into all four channels.
        up.pixels[size_t(j) * size_t(e.size) + size_t(i)] =
            uint32_t(c * 255.0f + 0.5f) * 0x01010101u;
      }
    }
    it = entries_.emplace(key, e).first;
  }
  const Entry& e = it->second;
  out.x = e.x, out.y = e.y, out.size = e.size;
  // Half the sprite's side in pixels, scaled from the bucket radius back to the requested one: 92
  // * 0.5 / 4 * 0.997 ≈ 11.47.
  out.halfExtent = float(e.size) * 0.5f / e.scale * (outer / e.radius);
  return true;
}

// A profile runs across the band plus half a pixel each side: coverage rises over the first
// pixel, holds at min(width, 1) and falls over the last. Three equal rows, sampled in the
// middle one, so filtering never reaches a neighbour.
bool GpuAtlas::profile(float width, Profile& out) {
  if (!(width > 0) || !(width <= kMaxProfileWidth)) return false;
  // Widths snap to sixteenths of a pixel. Width 2.5 gives key 40, span 3.5 and a row of 56 texels.
  int widthKey = std::max(1, int(std::lround(width * kProfileSteps)));
  auto it = entries_.find(kProfileKey | uint64_t(widthKey));
  if (it == entries_.end()) {
    float w = float(widthKey) / kProfileSteps, span = w + 1;
    Entry e;
    e.size = std::clamp(int(std::ceil(span * 16)), 16, 256);
    if (!pack(e.size, 3, e.x, e.y)) return false;
    Upload& up = pending_.emplace_back();
    up = {e.x, e.y, e.size, 3, std::vector<uint32_t>(size_t(e.size) * 3)};
    for (int i = 0; i < e.size; ++i) {
      // t runs from 0 to span along the row, so the first and last texels hold 0 and the middle
      // ones hold min(w, 1).
      float t = span * float(i) / float(e.size - 1);
      float c = std::max(0.0f, std::min({t, span - t, std::min(w, 1.0f)}));
      uint32_t texel = uint32_t(c * 255.0f + 0.5f) * 0x01010101u;
      for (int row = 0; row < 3; ++row) up.pixels[size_t(row) * size_t(e.size) + size_t(i)] = texel;
    }
    it = entries_.emplace(kProfileKey | uint64_t(widthKey), e).first;
  }
  const Entry& e = it->second;
  // u0 and u1 land on the centres of the first and last texels, and v on the middle row's centre.
  out.u0 = (float(e.x) + 0.5f) / kSize;
  out.u1 = (float(e.x + e.size) - 0.5f) / kSize;
  out.v = (float(e.y) + 1.5f) / kSize;
  return true;
}

// One shared entry, created on first use. Coverage rises linearly with t up to 1 and then holds at
// 1 out to kRampLength.
bool GpuAtlas::ramp(Profile& out) {
  auto it = entries_.find(kRampKey);
  if (it == entries_.end()) {
    Entry e;
    e.size = kRampTexels;
    if (!pack(e.size, 3, e.x, e.y)) return false;
    Upload& up = pending_.emplace_back();
    up = {e.x, e.y, e.size, 3, std::vector<uint32_t>(size_t(e.size) * 3)};
    for (int i = 0; i < e.size; ++i) {
      float t = kRampLength * float(i) / float(e.size - 1);
      uint32_t texel = uint32_t(std::min(t, 1.0f) * 255.0f + 0.5f) * 0x01010101u;
      for (int row = 0; row < 3; ++row) up.pixels[size_t(row) * size_t(e.size) + size_t(i)] = texel;
    }
    it = entries_.emplace(kRampKey, e).first;
  }
  const Entry& e = it->second;
  out.u0 = (float(e.x) + 0.5f) / kSize;
  out.u1 = (float(e.x + e.size) - 0.5f) / kSize;
  out.v = (float(e.y) + 1.5f) / kSize;
  return true;
}

}  // namespace korv
