// Arc and stroke tessellation.
#include "engine/render/tessellate.h"

#include <algorithm>
#include <cmath>

namespace korv {

namespace {

constexpr float kMiterLimit = 10.0f;

float cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}
float dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}

Vec2 unit(Vec2 v) {
  float len = std::sqrt(dot(v, v));
  return len > 0 ? v * (1.0f / len) : Vec2{};
}

// Shoelace sum (twice the signed area) of a small polygon.
float signedArea(const Vec2* p, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += cross(p[i], p[(i + 1) % n]);
  return s;
}

// Appends a closed contour of n points transformed by m, reversed when its winding sign does
// not match `sign` (every stroke piece winds like the segment quads: negative).
void pushPiece(Mesh& mesh, const Vec2* p, int n, const Affine& m) {
  uint32_t start = uint32_t(mesh.points.size());
  bool reverse = signedArea(p, n) > 0;
  for (int i = 0; i < n; ++i) mesh.points.push_back(m.apply(p[reverse ? n - 1 - i : i]));
  mesh.endContour(start);
}

struct Polyline {
  std::vector<Vec2> pts;
  std::vector<Vec2> dirs;  // unit direction of segment i (pts[i] -> pts[i + 1])
};

// Points without repeats (and without the closing repeat of the first point).
void clean(std::span<const Vec2> in, bool closed, Polyline& out) {
  out.pts.clear();
  out.dirs.clear();
  for (Vec2 p : in) {
    if (!out.pts.empty()) {
      Vec2 d = p - out.pts.back();
      if (dot(d, d) < 1e-12f) continue;
    }
    out.pts.push_back(p);
  }
  if (closed && out.pts.size() > 2) {
    Vec2 d = out.pts.back() - out.pts.front();
    if (dot(d, d) < 1e-12f) out.pts.pop_back();
  }
  size_t n = out.pts.size();
  size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs && n >= 2; ++i) {
    out.dirs.push_back(unit(out.pts[(i + 1) % n] - out.pts[i]));
  }
}

Vec2 normalOf(Vec2 d) {
  return {-d.y, d.x};
}

// True when two segments cross or touch (collinear overlaps included).
bool segmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  float o1 = cross(b - a, c - a), o2 = cross(b - a, d - a);
  float o3 = cross(d - c, a - c), o4 = cross(d - c, b - c);
  return o1 * o2 <= 0 && o3 * o4 <= 0;
}

// True when no two non-adjacent edges of the closed polygon p[i] + side * off[i] meet.
bool offsetIsSimple(const Polyline& pl, const std::vector<Vec2>& off, float side) {
  size_t n = pl.pts.size();
  auto at = [&](size_t i) { return pl.pts[i % n] + off[i % n] * side; };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
      if (segmentsMeet(at(i), at(i + 1), at(j), at(j + 1))) return false;
    }
  }
  return true;
}

// A closed outline with miter joins is exactly the ring between its two offset polygons
// when both are simple and every offset edge keeps its direction: two contours instead of a
// quad and a wedge per corner (and no overlapping pieces to count twice in a pixel). False
// when the outline winds other than once, needs a bevel, or an offset folds or crosses
// itself; the pieces are used then.
bool ringOutline(Mesh& mesh, const Polyline& pl, float hw, const Affine& m) {
  constexpr size_t kMaxConcave = 32;  // the crossing test is quadratic
  size_t n = pl.pts.size();
  if (n < 3) return false;
  float turnSign = 0, turning = 0;
  bool convex = true;
  thread_local std::vector<Vec2> offsets;
  offsets.clear();
  for (size_t i = 0; i < n; ++i) {
    Vec2 dPrev = pl.dirs[(i + n - 1) % n], dNext = pl.dirs[i];
    float c = cross(dPrev, dNext);
    if (std::fabs(c) > 1e-6f) {
      if (turnSign == 0) turnSign = c > 0 ? 1.0f : -1.0f;
      if (c * turnSign < 0) convex = false;
    }
    turning += std::atan2(c, dot(dPrev, dNext));
    Vec2 mid = normalOf(dPrev) + normalOf(dNext);
    float len2 = dot(mid, mid);
    if (len2 * kMiterLimit * kMiterLimit < 4.0f) return false;
    offsets.push_back(mid * (2.0f * hw / len2));
  }
  if (std::fabs(std::fabs(turning) - 2 * kPi) > 0.1f) return false;
  if (!convex && n > kMaxConcave) return false;
  for (float side : {-1.0f, 1.0f}) {
    if (convex && side > 0) continue;  // a convex outline's outer offset cannot fold
    for (size_t i = 0; i < n; ++i) {
      size_t j = (i + 1) % n;
      Vec2 edge = (pl.pts[j] + offsets[j] * side) - (pl.pts[i] + offsets[i] * side);
      if (dot(edge, pl.dirs[i]) <= 0) return false;
    }
    if (!convex && !offsetIsSimple(pl, offsets, side)) return false;
  }
  uint32_t start = uint32_t(mesh.points.size());
  for (size_t i = 0; i < n; ++i) mesh.points.push_back(m.apply(pl.pts[i] + offsets[i]));
  mesh.endContour(start);
  start = uint32_t(mesh.points.size());
  for (size_t i = n; i-- > 0;) mesh.points.push_back(m.apply(pl.pts[i] - offsets[i]));
  mesh.endContour(start);
  return true;
}

// Fills the outer gap between two segment quads meeting at p.
void joinWedge(Mesh& mesh, Vec2 p, Vec2 dPrev, Vec2 dNext, float hw, const Affine& m) {
  float c = cross(dPrev, dNext);
  if (std::fabs(c) < 1e-6f && dot(dPrev, dNext) > 0) return;
  float side = c > 0 ? -1.0f : 1.0f;
  Vec2 na = normalOf(dPrev), nb = normalOf(dNext);
  Vec2 a = p + na * (hw * side), b = p + nb * (hw * side);
  Vec2 mid = na + nb;
  float len2 = dot(mid, mid);
  if (len2 * kMiterLimit * kMiterLimit >= 4.0f) {
    Vec2 tip = p + mid * (2.0f * hw * side / len2);
    Vec2 piece[4] = {p, a, tip, b};
    pushPiece(mesh, piece, 4, m);
  } else {
    Vec2 piece[3] = {p, a, b};
    pushPiece(mesh, piece, 3, m);
  }
}

}  // namespace

void Mesh::endContour(uint32_t contourStart) {
  if (points.size() - contourStart < 3) {
    points.resize(contourStart);
    return;
  }
  ends.push_back(uint32_t(points.size()) - shapePoint);
}

int arcSegments(float radiusPx, float sweep) {
  sweep = std::fabs(sweep);
  if (sweep <= 0) return 1;
  float step =
      radiusPx <= kArcTolerance * 2 ? kPi / 2 : 2.0f * std::acos(1.0f - kArcTolerance / radiusPx);
  int minimum = int(std::ceil(8.0f * sweep / (2 * kPi)));
  int n = std::max(minimum, int(std::ceil(sweep / step)));
  return std::clamp(n, 1, 1024);
}

void appendArc(std::vector<Vec2>& out, Vec2 c, float r, float a0, float sweep, int segments,
               const Affine& m) {
  // Rotate a vector step by step instead of calling sin/cos per point.
  double step = double(sweep) / segments;
  double cs = std::cos(step), sn = std::sin(step);
  double x = std::cos(double(a0)), y = std::sin(double(a0));
  for (int i = 0; i <= segments; ++i) {
    out.push_back(m.apply({c.x + float(x) * r, c.y + float(y) * r}));
    double nx = x * cs - y * sn;
    y = x * sn + y * cs;
    x = nx;
  }
}

void strokeCircle(Mesh& mesh, Vec2 c, float r, float width, float scale, const Affine& m) {
  float hw = width * 0.5f;
  if (hw <= 0 || r < 0) return;
  float outer = r + hw, inner = r - hw;
  int n = arcSegments(outer * scale, 2 * kPi);
  uint32_t start = uint32_t(mesh.points.size());
  appendArc(mesh.points, c, outer, 0, 2 * kPi, n, m);
  mesh.points.pop_back();  // the closing point repeats the first
  mesh.endContour(start);
  if (inner <= 0) return;
  start = uint32_t(mesh.points.size());
  appendArc(mesh.points, c, inner, 0, -2 * kPi, n, m);
  mesh.points.pop_back();
  mesh.endContour(start);
}

void strokePolyline(Mesh& mesh, std::span<const Vec2> pts, bool closed, float width,
                    const Affine& m) {
  float hw = width * 0.5f;
  if (hw <= 0) return;
  thread_local Polyline pl;
  clean(pts, closed, pl);
  size_t n = pl.pts.size();
  if (n < 2) return;
  if (n == 2) closed = false;
  if (!closed) pl.dirs.resize(n - 1);
  if (closed && ringOutline(mesh, pl, hw, m)) return;
  size_t segs = pl.dirs.size();
  for (size_t i = 0; i < segs; ++i) {
    Vec2 p0 = pl.pts[i], p1 = pl.pts[(i + 1) % n], off = normalOf(pl.dirs[i]) * hw;
    uint32_t start = uint32_t(mesh.points.size());
    for (Vec2 q : {p0 + off, p1 + off, p1 - off, p0 - off}) mesh.points.push_back(m.apply(q));
    mesh.endContour(start);
  }
  size_t firstJoin = closed ? 0 : 1, lastJoin = closed ? n : n - 1;
  for (size_t i = firstJoin; i < lastJoin; ++i) {
    joinWedge(mesh, pl.pts[i], pl.dirs[(i + segs - 1) % segs], pl.dirs[i % segs], hw, m);
  }
}

}  // namespace korv
