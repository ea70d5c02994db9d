// GpuMesh: every shape becomes an inner polygon at full coverage and a fringe strip out to an
// outer polygon at none, each half a pixel from the true edge along the corner's miter. A
// shape thinner than a pixel keeps the strip a pixel wide and lowers the inner coverage to
// its width instead, which is what a pixel's area coverage of a thin shape is.
#include "engine/render/gpu_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/render/gpu_atlas.h"
#include "engine/render/tessellate.h"

namespace korv {
namespace {

constexpr float kMaxMiter = 2;  // a fringe corner moves at most this far per px (sharp tips)
constexpr size_t kMaxEarPoints = 256;  // ear clipping is quadratic
constexpr size_t kMaxCaliperPoints = 256;
constexpr float kUniformWidth = 0.05f;  // px: a band this even takes its atlas profile

float cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}
float dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
Vec2 unit(Vec2 v) {
  float l = std::sqrt(dot(v, v));
  if (!(l > 0)) return {0, 0};
  float inv = 1 / l;
  return {v.x * inv, v.y * inv};
}

float signedArea(std::span<const Vec2> p) {
  float s = 0;
  for (size_t i = 0, n = p.size(); i < n; ++i) s += cross(p[i], p[i + 1 < n ? i + 1 : 0]);
  return s * 0.5f;
}

// The points without repeats (consecutive or closing).
void clean(std::span<const Vec2> in, std::vector<Vec2>& out) {
  out.clear();
  for (Vec2 q : in) {
    if (!out.empty() && std::fabs(q.x - out.back().x) < 1e-4f &&
        std::fabs(q.y - out.back().y) < 1e-4f) {
      continue;
    }
    out.push_back(q);
  }
  while (out.size() > 1 && std::fabs(out[0].x - out.back().x) < 1e-4f &&
         std::fabs(out[0].y - out.back().y) < 1e-4f) {
    out.pop_back();
  }
}

// Unit direction of each edge i -> i+1 (closing edge last).
void edgeDirections(std::span<const Vec2> p, std::vector<Vec2>& out) {
  size_t n = p.size();
  out.resize(n);
  for (size_t i = 0; i + 1 < n; ++i) out[i] = unit(p[i + 1] - p[i]);
  out[n - 1] = unit(p[0] - p[n - 1]);
}

// Per corner, the offset that moves both of its edges one pixel along `side` times their
// left normals (miter, clamped); `e` are the edge directions.
void miters(std::span<const Vec2> e, float side, std::vector<Vec2>& out) {
  size_t n = e.size();
  out.resize(n);
  Vec2 prev = e[n - 1];
  for (size_t i = 0; i < n; ++i) {
    Vec2 next = e[i];
    Vec2 na{prev.y * side, -prev.x * side}, nb{next.y * side, -next.x * side};
    float k = 1 + dot(na, nb);
    Vec2 d = k > 1e-3f ? Vec2{(na.x + nb.x) / k, (na.y + nb.y) / k} : nb;
    float len2 = dot(d, d);
    if (len2 > kMaxMiter * kMaxMiter) d = d * (kMaxMiter / std::sqrt(len2));
    out[i] = d;
    prev = next;
  }
}

// Convex and winding once: every turn one way, and x turns back exactly twice (`e` are
// the edge directions).
bool isConvex(std::span<const Vec2> e, float orient) {
  size_t n = e.size(), flips = 0;
  float lastDx = 0;
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = e[i], b = e[i + 1 < n ? i + 1 : 0];
    if (cross(a, b) * orient < -1e-4f) return false;
    if (std::fabs(a.x) > 1e-6f) {
      if (lastDx != 0 && (a.x > 0) != (lastDx > 0)) ++flips;
      lastDx = a.x;
    }
  }
  return flips <= 2;
}

bool insideTriangle(Vec2 q, Vec2 a, Vec2 b, Vec2 c, float orient) {
  return cross(b - a, q - a) * orient > 0 && cross(c - b, q - b) * orient > 0 &&
         cross(a - c, q - c) * orient > 0;
}

// Triangulates a simple polygon by ear clipping; false when it is not simple.
bool earClip(std::span<const Vec2> p, float orient, std::vector<int>& tris) {
  if (p.size() > kMaxEarPoints) return false;
  thread_local std::vector<int> idx;
  idx.resize(p.size());
  for (size_t i = 0; i < p.size(); ++i) idx[i] = int(i);
  while (idx.size() > 3) {
    size_t m = idx.size();
    bool found = false;
    for (size_t k = 0; k < m && !found; ++k) {
      int a = idx[(k + m - 1) % m], b = idx[k], c = idx[(k + 1) % m];
      float turn = cross(p[b] - p[a], p[c] - p[b]) * orient;
      if (std::fabs(turn) < 1e-7f && dot(p[b] - p[a], p[c] - p[b]) > 0) {
        idx.erase(idx.begin() + long(k));  // a straight corner: no triangle
        found = true;
        break;
      }
      if (turn <= 0) continue;
      bool ear = true;
      for (int j : idx) {
        if (j != a && j != b && j != c && insideTriangle(p[j], p[a], p[b], p[c], orient)) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      tris.insert(tris.end(), {a, b, c});
      idx.erase(idx.begin() + long(k));
      found = true;
    }
    if (!found) return false;
  }
  tris.insert(tris.end(), {idx[0], idx[1], idx[2]});
  return true;
}

// Narrowest width of a convex polygon (the smallest of its heights over each edge).
float caliperWidth(std::span<const Vec2> p) {
  size_t n = p.size();
  float best = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    Vec2 e = unit(p[i + 1 < n ? i + 1 : 0] - p[i]);
    float far = 0;
    for (size_t j = 0; j < n; ++j) far = std::max(far, std::fabs(cross(e, p[j] - p[i])));
    best = std::min(best, far);
  }
  return best;
}

// Inner points p - m * inset keep every edge's direction and every triangle's winding.
bool insetHolds(std::span<const Vec2> p, std::span<const Vec2> m, std::span<const int> tris,
                float orient, float inset, std::vector<Vec2>& inner) {
  size_t n = p.size();
  inner.resize(n);
  for (size_t i = 0; i < n; ++i) inner[i] = p[i] - m[i] * inset;
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    if (dot(inner[j] - inner[i], p[j] - p[i]) <= 0) return false;
  }
  for (size_t t = 0; t < tris.size(); t += 3) {
    Vec2 a = inner[size_t(tris[t])], b = inner[size_t(tris[t + 1])],
         c = inner[size_t(tris[t + 2])];
    if (cross(b - a, c - a) * orient <= 0) return false;
  }
  return true;
}

}  // namespace

void GpuMesh::useAtlas(GpuAtlas* atlas) {
  atlas_ = atlas;
  solidUv_ = atlas ? GpuAtlas::whiteUv() : Vec2{0, 0};
}

int GpuMesh::vertex(Vec2 p, uint32_t color, float u, float v) {
  vertices.push_back({p.x, p.y, uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color),
                      uint8_t(color >> 24), u, v});
  return int(vertices.size()) - 1;
}

int GpuMesh::vertex(Vec2 p, uint32_t color, float coverage) {
  if (coverage < 1) {  // most vertices are at full coverage or none
    float f = std::max(coverage, 0.0f);
    auto ch = [&](int shift) { return uint32_t(float((color >> shift) & 0xFF) * f + 0.5f) << shift; };
    color = f > 0 ? ch(24) | ch(16) | ch(8) | ch(0) : 0;
  }
  vertices.push_back({p.x, p.y, uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color),
                      uint8_t(color >> 24), solidUv_.x, solidUv_.y});
  return int(vertices.size()) - 1;
}

void GpuMesh::fringe(std::span<const int> in, std::span<const int> out) {
  size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    triangle(in[i], in[j], out[j]);
    triangle(in[i], out[j], out[i]);
  }
}

bool GpuMesh::fillContour(std::span<const Vec2> pts, uint32_t color) {
  thread_local std::vector<Vec2> p, e, m, inner;
  thread_local std::vector<int> tris, in, out;
  clean(pts, p);
  size_t n = p.size();
  if (n < 3) return true;
  float area = signedArea(p);
  if (!(std::fabs(area) > 1e-6f)) return true;  // nothing to cover (or not finite)
  float orient = area > 0 ? 1.0f : -1.0f;
  edgeDirections(p, e);
  miters(e, orient, m);
  bool convex = isConvex(e, orient);
  if (convex && rampFan(p, m, color)) return true;
  tris.clear();
  if (convex) {
    for (size_t i = 1; i + 1 < n; ++i) {
      tris.push_back(0);
      tris.push_back(int(i));
      tris.push_back(int(i + 1));
    }
  } else if (!earClip(p, orient, tris)) {
    return false;
  }
  float cover = 1;
  if (!insetHolds(p, m, tris, orient, 0.5f, inner)) {
    if (!convex || n > kMaxCaliperPoints) return false;
    cover = std::min(1.0f, caliperWidth(p));
    if (!insetHolds(p, m, tris, orient, cover - 0.5f, inner)) return false;
  }
  in.resize(n);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) in[i] = vertex(inner[i], color, cover);
  for (size_t i = 0; i < n; ++i) out[i] = vertex(p[i] + m[i] * 0.5f, color, 0);
  for (size_t t = 0; t < tris.size(); t += 3)
    triangle(in[size_t(tris[t])], in[size_t(tris[t + 1])], in[size_t(tris[t + 2])]);
  fringe(in, out);
  return true;
}

bool GpuMesh::fillBand(std::span<const Vec2> a, std::span<const Vec2> bIn, uint32_t color) {
  size_t n = a.size();
  if (n < 3 || bIn.size() != n) return false;
  thread_local std::vector<Vec2> b, ea, eb, ma, mb, ia, ib;
  b.assign(bIn.rbegin(), bIn.rend());  // b[i] pairs with a[i] now
  float areaA = signedArea(a), areaB = signedArea(b);
  if (!(areaA * areaB > 0)) return false;  // the reversed outline must wind like a
  float orient = areaA > 0 ? 1.0f : -1.0f;
  bool aOuter = std::fabs(areaA) > std::fabs(areaB);
  // Offsets pointing away from the band: outward for the outer outline, inward for the hole.
  edgeDirections(a, ea);
  edgeDirections(b, eb);
  miters(ea, aOuter ? orient : -orient, ma);
  miters(eb, aOuter ? -orient : orient, mb);
  float width = INFINITY, widest = 0, quadSign = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    Vec2 e = ea[i];
    float di = std::fabs(cross(e, b[i] - a[i])), dj = std::fabs(cross(e, b[j] - a[i]));
    width = std::min({width, di, dj});
    widest = std::max({widest, di, dj});
    float s1 = cross(a[j] - a[i], b[j] - a[i]), s2 = cross(b[j] - a[i], b[i] - a[i]);
    if (quadSign == 0) quadSign = s1 > 0 ? 1.0f : -1.0f;
    if (!(s1 * quadSign > 0 && s2 * quadSign > 0)) return false;
  }
  if (profiledBand(a, b, ma, mb, width, widest, quadSign, color)) return true;
  float cover = std::min(1.0f, width), inset = cover - 0.5f;
  ia.resize(n);
  ib.resize(n);
  for (size_t i = 0; i < n; ++i) ia[i] = a[i] - ma[i] * inset, ib[i] = b[i] - mb[i] * inset;
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    if (dot(ia[j] - ia[i], a[j] - a[i]) <= 0 || dot(ib[j] - ib[i], b[j] - b[i]) <= 0) return false;
    if (cross(ia[j] - ia[i], ib[j] - ia[i]) * quadSign <= 0 ||
        cross(ib[j] - ia[i], ib[i] - ia[i]) * quadSign <= 0) {
      return false;
    }
  }
  int base = int(vertices.size());
  for (size_t i = 0; i < n; ++i) {
    vertex(ia[i], color, cover);
    vertex(ib[i], color, cover);
    vertex(a[i] + ma[i] * 0.5f, color, 0);
    vertex(b[i] + mb[i] * 0.5f, color, 0);
  }
  thread_local std::vector<int> inA, inB, outA, outB;
  inA.resize(n), inB.resize(n), outA.resize(n), outB.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int v = base + int(i) * 4;
    inA[i] = v, inB[i] = v + 1, outA[i] = v + 2, outB[i] = v + 3;
  }
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    triangle(inA[i], inA[j], inB[j]);
    triangle(inA[i], inB[j], inB[i]);
  }
  fringe(inA, outA);
  fringe(inB, outB);
  return true;
}

// An even band whose coverage comes from a stroke profile across it: u0 along the fringe
// edge of outline a (grown half a pixel away from the band), u1 along b's, so two triangles
// per side span it. False, adding nothing, when the band is uneven or a side would fold.
bool GpuMesh::profiledBand(std::span<const Vec2> a, std::span<const Vec2> b,
                           std::span<const Vec2> ma, std::span<const Vec2> mb, float width,
                           float widest, float quadSign, uint32_t color) {
  GpuAtlas::Profile prof;
  if (!atlas_ || widest - width > kUniformWidth) return false;
  size_t n = a.size();
  thread_local std::vector<Vec2> ga, gb;
  ga.resize(n);
  gb.resize(n);
  for (size_t i = 0; i < n; ++i) ga[i] = a[i] + ma[i] * 0.5f, gb[i] = b[i] + mb[i] * 0.5f;
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    if (cross(ga[j] - ga[i], gb[j] - ga[i]) * quadSign <= 0 ||
        cross(gb[j] - ga[i], gb[i] - ga[i]) * quadSign <= 0) {
      return false;
    }
  }
  if (!atlas_->profile(width, prof)) return false;
  int base = int(vertices.size());
  for (size_t i = 0; i < n; ++i) {
    vertex(ga[i], color, prof.u0, prof.v);
    vertex(gb[i], color, prof.u1, prof.v);
  }
  for (size_t i = 0; i < n; ++i) {
    int p = base + int(i) * 2, q = base + int(i + 1 < n ? i + 1 : 0) * 2;
    triangle(p, q, q + 1);
    triangle(p, q + 1, p + 1);
  }
  return true;
}

// A convex fill as a fan of one triangle per edge from its centre, each reading the atlas
// ramp by its distance from the edge grown by half a pixel: n triangles instead of 3n - 2.
// Shapes too thin for a full-coverage middle, or too large for the ramp, are refused.
bool GpuMesh::rampFan(std::span<const Vec2> p, std::span<const Vec2> m, uint32_t color) {
  GpuAtlas::Profile ramp;
  if (!atlas_) return false;
  size_t n = p.size();
  thread_local std::vector<Vec2> grown;
  thread_local std::vector<float> depth;
  grown.resize(n);
  depth.resize(n);
  Vec2 c{0, 0};
  for (size_t i = 0; i < n; ++i) {
    grown[i] = p[i] + m[i] * 0.5f;
    c = c + p[i];
  }
  c = c * (1.0f / float(n));
  for (size_t i = 0; i < n; ++i) {
    size_t j = i + 1 < n ? i + 1 : 0;
    depth[i] = std::fabs(cross(unit(grown[j] - grown[i]), c - grown[i]));
    if (!(depth[i] >= 1 && depth[i] <= GpuAtlas::kRampLength)) return false;
  }
  if (!atlas_->ramp(ramp)) return false;
  int base = int(vertices.size());
  for (size_t i = 0; i < n; ++i) vertex(grown[i], color, ramp.u0, ramp.v);
  float scale = (ramp.u1 - ramp.u0) / GpuAtlas::kRampLength;
  for (size_t i = 0; i < n; ++i) {
    int apex = vertex(c, color, ramp.u0 + depth[i] * scale, ramp.v);
    triangle(base + int(i), base + int(i + 1 < n ? i + 1 : 0), apex);
  }
  return true;
}

bool GpuMesh::sprite(Vec2 centre, float outer, float inner, uint32_t color) {
  GpuAtlas::Sprite s;
  if (!atlas_ || !atlas_->circle(outer, inner, s)) return false;
  float e = s.halfExtent, k = 1.0f / GpuAtlas::kSize;
  Vec2 corners[4] = {{centre.x - e, centre.y - e},
                     {centre.x + e, centre.y - e},
                     {centre.x + e, centre.y + e},
                     {centre.x - e, centre.y + e}};
  quad(corners, float(s.x) * k, float(s.y) * k, float(s.x + s.size) * k, float(s.y + s.size) * k,
       color);
  return true;
}

void GpuMesh::fillCircle(Vec2 centre, float outer, float inner, uint32_t color) {
  if (!(outer > 0) || !(inner < outer)) return;
  if (sprite(centre, outer, inner, color)) return;
  // Coverage by distance from the centre, as the software renderer has it; it is linear
  // between these radii, so rings of vertices there reproduce it.
  auto cover = [&](float d) {
    float c = std::clamp(outer - d + 0.5f, 0.0f, 1.0f);
    return inner > 0 ? c - std::clamp(inner - d + 0.5f, 0.0f, 1.0f) : c;
  };
  float radii[5] = {0, outer - 0.5f, outer + 0.5f, inner - 0.5f, inner + 0.5f};
  int count = inner > 0 ? 5 : 3;
  for (float& r : radii) r = std::max(r, 0.0f);
  std::sort(radii, radii + count);
  count = int(std::unique(radii, radii + count) - radii);
  int segs = std::clamp(arcSegments(outer + 0.5f, 2 * kPi), 8, 1024);
  // Chords cut inside the circle; push the vertices out so the mean radius is right.
  float grow = 0.5f * (1 + 1 / std::cos(kPi / float(segs)));
  double step = 2 * double(kPi) / segs, cs = std::cos(step), sn = std::sin(step);
  int prevFirst = -1;
  float prevCover = 0;
  for (int k = 0; k < count; ++k) {
    float r = radii[k], c = cover(r);
    int first = int(vertices.size());
    if (r == 0) {
      vertex(centre, color, c);
    } else {
      double x = 1, y = 0;
      for (int i = 0; i < segs; ++i) {
        vertex({centre.x + float(x) * r * grow, centre.y + float(y) * r * grow}, color, c);
        double nx = x * cs - y * sn;
        y = x * sn + y * cs;
        x = nx;
      }
    }
    if (prevFirst >= 0 && (c > 0 || prevCover > 0)) {
      bool fan = first - prevFirst == 1;  // the previous ring is the centre point
      for (int i = 0; i < segs; ++i) {
        int j = (i + 1) % segs;
        if (fan) {
          triangle(prevFirst, first + i, first + j);
        } else {
          triangle(prevFirst + i, prevFirst + j, first + j);
          triangle(prevFirst + i, first + j, first + i);
        }
      }
    }
    prevFirst = first;
    prevCover = c;
  }
}

void GpuMesh::quad(const Vec2 p[4], float u0, float v0, float u1, float v1, uint32_t color) {
  int base = int(vertices.size());
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  for (int i = 0; i < 4; ++i) vertex(p[i], color, uv[i][0], uv[i][1]);
  triangle(base, base + 1, base + 2);
  triangle(base, base + 2, base + 3);
}

}  // namespace korv
