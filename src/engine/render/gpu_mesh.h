// Triangle meshes for the GPU drawing path: fills, stroke rings and circles whose edges carry
// a one-pixel alpha fringe (full coverage half a pixel inside an edge, none half a pixel out),
// so plain triangle rasterisation comes out antialiased like the software coverage. Shapes
// the mesh cannot draw exactly are refused; the caller draws them another way.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace korv {

class GpuAtlas;

/// One vertex, laid out as SDL_RenderGeometry reads it.
struct GpuVertex {
  float x = 0, y = 0;          ///< device px
  uint8_t r = 0, g = 0, b = 0, a = 0;  ///< premultiplied colour
  float u = 0, v = 0;          ///< texture coordinates, 0..1
};

class GpuMesh {
 public:
  void clear() {
    vertices.clear();
    indices.clear();
  }
  bool empty() const { return indices.empty(); }

  /// Fills a simple polygon of either winding in colour `color` (premultiplied ARGB). False,
  /// adding nothing, when it crosses itself or is concave with parts thinner than a pixel.
  bool fillContour(std::span<const Vec2> pts, uint32_t color);

  /// Fills the band between two outlines of as many points, where a[i] pairs with
  /// b[n-1-i] (a stroked closed outline). False when they do not make such a band.
  bool fillBand(std::span<const Vec2> a, std::span<const Vec2> b, uint32_t color);

  /// A disc (inner < 0) or ring, radii in device px: one quad of its atlas sprite, else a
  /// mesh with segments set by its size.
  void fillCircle(Vec2 centre, float outer, float inner, uint32_t color);

  /// A textured quad: corners p[0..3] get texture corners (u0,v0) (u1,v0) (u1,v1) (u0,v1).
  void quad(const Vec2 p[4], float u0, float v0, float u1, float v1, uint32_t color);

  /// The atlas the mesh is drawn with (nullptr: drawn untextured, everything tessellated).
  void useAtlas(GpuAtlas* atlas);

  std::vector<GpuVertex> vertices;
  std::vector<int> indices;

 private:
  int vertex(Vec2 p, uint32_t color, float coverage);
  int vertex(Vec2 p, uint32_t color, float u, float v);
  bool sprite(Vec2 centre, float outer, float inner, uint32_t color);
  bool rampFan(std::span<const Vec2> p, std::span<const Vec2> m, uint32_t color);
  bool profiledBand(std::span<const Vec2> a, std::span<const Vec2> b, std::span<const Vec2> ma,
                    std::span<const Vec2> mb, float width, float widest, float quadSign,
                    uint32_t color);
  void triangle(int a, int b, int c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
  }
  void fringe(std::span<const int> in, std::span<const int> out);

  GpuAtlas* atlas_ = nullptr;
  Vec2 solidUv_;
};

}  // namespace korv
