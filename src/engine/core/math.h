// Small value types shared by the whole engine: points, affine transforms, colours.
#pragma once
#include <cmath>
#include <cstdint>

namespace korv {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
};

/// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  /// this * o: applies o first, then this.
  constexpr Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  static constexpr Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static constexpr Affine scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotate(float rad) {
    float s = std::sin(rad), co = std::cos(rad);
    return {co, s, -s, co, 0, 0};
  }
  Affine inverted() const {
    float det = a * d - b * c;
    if (det == 0) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  /// Uniform scale factor of the transform (geometric mean of the axes).
  float scaleFactor() const { return std::sqrt(std::fabs(a * d - b * c)); }
  constexpr bool isTranslationOnly() const { return a == 1 && b == 0 && c == 0 && d == 1; }
};

/// 0xRRGGBB colour.
using Rgb = uint32_t;

/// Premultiplied 0xAARRGGBB pixel from an RGB colour and an alpha 0..1.
inline uint32_t premultiply(Rgb rgb, float alpha) {
  if (alpha <= 0) return 0;
  if (alpha > 1) alpha = 1;
  uint32_t a = static_cast<uint32_t>(alpha * 255.0f + 0.5f);
  uint32_t r = ((rgb >> 16) & 0xFF) * a / 255, g = ((rgb >> 8) & 0xFF) * a / 255,
           b = (rgb & 0xFF) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

constexpr float kPi = 3.14159265358979323846f;

}  // namespace korv
