// Flat-top hex grid geometry, hex drawing helpers and the hex-trail update.
#include "game/utils/hex.h"

#include <algorithm>
#include <cmath>

#include "engine/display/graphics.h"

namespace korv {

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kPiD = 3.14159265358979323846;

// Round to nearest with halves toward +infinity (-2.5 -> -2).
double roundHalfUp(double v) {
  // Example: 2.5 rounds to 3, and -2.5 rounds to -2.
  return std::floor(v + 0.5);
}

}  // namespace

HexSpacing hexSpacing(float size) {
  // For flat-top hexes, columns sit 1.5 × size apart and rows √3 × size apart. Size 10 gives {15,
  // 17.32}.
  return {1.5f * size, static_cast<float>(kSqrt3 * size)};
}

Vec2 hexToPixel(int q, int r, float size) {
  double x = 1.5 * q * size;
  // Each column q is shifted down by half a row (√3/2 × q). Example: q 1, r 0, size 10 gives (15,
  // 8.66).
  double y = size * (kSqrt3 / 2 * q + kSqrt3 * r);
  return {static_cast<float>(x), static_cast<float>(y)};
}

HexCoord cubeRound(double x, double y, double z) {
  double rx = roundHalfUp(x), ry = roundHalfUp(y), rz = roundHalfUp(z);
  // Cube components must sum to zero, and rounding each one alone can break that. So the component
  // with the largest rounding error is rebuilt from the other two. Example: (0.6, -0.45, -0.15)
  // rounds to (1, 0, 0), sum 1; dy = 0.45 is largest, so ry becomes -1 and the result is q 1, r 0.
  double dx = std::fabs(rx - x), dy = std::fabs(ry - y), dz = std::fabs(rz - z);
  // Recompute the component that moved most; on ties the later component gives way.
  if (dx > dy && dx > dz) {
    rx = -ry - rz;
  } else if (dy > dz) {
    ry = -rx - rz;
  } else {
    rz = -rx - ry;
  }
  // Cube x maps to axial q and cube z to axial r; y is implied.
  return {static_cast<int>(rx), static_cast<int>(rz)};
}

HexCoord pixelToHex(double x, double y, float size) {
  double fq = (2.0 / 3.0 * x) / size;
  // Inverse of hexToPixel. Example: (15, 8.66) at size 10 gives fq 1, fr 0, which rounds to (1,
  // 0).
  double fr = (-1.0 / 3.0 * x + kSqrt3 / 3.0 * y) / size;
  return cubeRound(fq, -fq - fr, fr);
}

std::array<Vec2, 6> hexCorners(float x, float y, float size, float rotation) {
  std::array<Vec2, 6> out;
  for (int i = 0; i < 6; ++i) {
    // Corner 0 lies at angle rotation, along +x when rotation is 0, and corners follow in steps of
    // 60°. With y pointing down on screen, rising angles run clockwise.
    double a = kPiD / 3.0 * i + rotation;
    out[i] = {static_cast<float>(x + size * std::cos(a)),
              static_cast<float>(y + size * std::sin(a))};
  }
  return out;
}

void strokeHex(Graphics& g, float x, float y, float size, float rotation) {
  auto c = hexCorners(x, y, size, rotation);
  for (int i = 0; i < 6; ++i) {
    const Vec2& a = c[i];
    // The wrap to c[0] closes the sixth edge.
    const Vec2& b = c[(i + 1) % 6];
    g.lineBetween(a.x, a.y, b.x, b.y);
  }
}

void fillHex(Graphics& g, float x, float y, float size, float rotation) {
  auto c = hexCorners(x, y, size, rotation);
  g.beginPath();
  g.moveTo(c[0].x, c[0].y);
  for (int i = 1; i < 6; ++i) g.lineTo(c[i].x, c[i].y);
  g.closePath();
  g.fillPath();
}

std::vector<HexSegment> hexProgressSegments(float x, float y, float size, float progress,
                                            float rotation) {
  std::vector<HexSegment> out;
  const double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
  // Written as !(p > 0) so that a NaN progress, which std::clamp passes through, also yields no
  // segments.
  if (!(p > 0)) return out;
  // Corners in double so whole segments compare exactly enough against the length left.
  struct P {
    double x, y;
  };
  auto corner = [&](int i) {
    const double a = kPiD / 3.0 * i + rotation;
    return P{x + size * std::cos(a), y + size * std::sin(a)};
  };
  const P c1 = corner(1), c2 = corner(2);
  // With rotation 0, corners 1 and 2 are at 60° and 120°, both below the centre on screen, so m is
  // the middle of the bottom edge.
  const P m{(c1.x + c2.x) / 2, (c1.y + c2.y) / 2};
  // Clockwise on screen from the bottom middle back to it.
  const std::array<P, 8> path{m, c2, corner(3), corner(4), corner(5), corner(0), c1, m};
  auto vec = [](P q) { return Vec2{static_cast<float>(q.x), static_cast<float>(q.y)}; };
  // A hex's side equals its size, so the path of half edge, five edges and half edge is 6 × size
  // long. Example: progress 0.5 at size 10 leaves 30. That covers 5 + 10 + 10 in whole segments,
  // then half of the next edge, t = 0.5.
  double left = p * 6.0 * size;
  for (size_t i = 0; i + 1 < path.size() && left > 1e-9; ++i) {
    const P a = path[i], b = path[i + 1];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    // The 1e-9 slack lets a full edge count as whole despite rounding, so progress 1 draws no
    // stub.
    if (left >= len - 1e-9) {
      out.push_back({vec(a), vec(b)});
      left -= len;
    } else {
      const double t = left / len;
      out.push_back({vec(a), vec({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t})});
      break;
    }
  }
  return out;
}

void strokeHexProgress(Graphics& g, float x, float y, float size, float progress, float rotation) {
  for (const HexSegment& s : hexProgressSegments(x, y, size, progress, rotation)) {
    g.lineBetween(s.a.x, s.a.y, s.b.x, s.b.y);
  }
}

void forEachHexInRect(const HexRect& rect, float size, Vec2 offset, const HexVisitor& visit) {
  const HexSpacing sp = hexSpacing(size);
  const double dx = sp.dx, dy = sp.dy;
  // A margin of 1.05 × size, just over a hex's circumradius, keeps hexes that only poke into the
  // rect.
  const double c = 1.05 * size;
  const double ox = offset.x, oy = offset.y;
  const double x0 = rect.x, y0 = rect.y, x1 = double(rect.x) + rect.w, y1 = double(rect.y) + rect.h;
  const int qMin = static_cast<int>(std::floor((x0 - ox - c) / dx)) - 1;
  const int qMax = static_cast<int>(std::ceil((x1 - ox + c) / dx)) + 1;
  for (int q = qMin; q <= qMax; ++q) {
    // hexToPixel shifts each column down by q/2 rows, so the row range is shifted back by the same
    // amount. The ±1 columns and rows over-cover, and the exact test below drops the extras.
    const int rMin = static_cast<int>(std::floor((y0 - oy - c) / dy - q / 2.0)) - 1;
    const int rMax = static_cast<int>(std::ceil((y1 - oy + c) / dy - q / 2.0)) + 1;
    for (int r = rMin; r <= rMax; ++r) {
      Vec2 p = hexToPixel(q, r, size);
      double px = p.x + ox, py = p.y + oy;
      if (px < x0 - c || py < y0 - c || px > x1 + c || py > y1 + c) continue;
      visit(static_cast<float>(px), static_cast<float>(py), q, r);
    }
  }
}

void forEachHexInRect(const HexRect& rect, float size, const HexVisitor& visit) {
  forEachHexInRect(rect, size, Vec2{0, 0}, visit);
}

void drawHexGrid(Graphics& g, const HexRect& rect, float size, Rgb color, float alpha) {
  g.lineStyle(1, color, alpha);
  // One line style serves every hex. Neighbours share edges, so each inner edge is stroked twice.
  forEachHexInRect(rect, size, [&](float x, float y, int, int) { strokeHex(g, x, y, size); });
}

std::vector<TrailCell> updateHexTrail(const std::vector<TrailCell>& trail,
                                      std::optional<HexCoord> cell, double deltaMs,
                                      const HexTrailOptions& options) {
  // Works on a copy, so the caller's trail is never changed.
  std::vector<TrailCell> list = trail;
  std::ptrdiff_t current = -1;
  if (cell) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const TrailCell& t) { return t.q == cell->q && t.r == cell->r; });
    // The cell being entered goes back to full life with a fresh hold, whether it is new or
    // already in the list.
    TrailCell fresh{cell->q, cell->r, options.holdMs, 1.0};
    if (it != list.end()) {
      *it = fresh;
      current = it - list.begin();
    } else {
      list.push_back(fresh);
      current = static_cast<std::ptrdiff_t>(list.size()) - 1;
    }
  }

  std::vector<TrailCell> out;
  out.reserve(list.size());
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(list.size()); ++i) {
    TrailCell t = list[i];
    // The current cell is not aged this frame.
    if (i == current) {
      out.push_back({t.q, t.r, options.holdMs, 1.0});
      continue;
    }
    // The hold counts down first, and only then does life fade, linearly over fadeMs. Example:
    // fadeMs 500 and a 16 ms frame take 0.032 off life. A fadeMs of zero or less removes the cell
    // at once.
    if (t.holdMs > 0) {
      t.holdMs = std::max(0.0, t.holdMs - deltaMs);
    } else {
      t.life = options.fadeMs > 0 ? std::max(0.0, t.life - deltaMs / options.fadeMs) : 0.0;
    }
    if (t.life > 0.01) out.push_back(t);
  }

  // On overflow the brightest cells are kept, then the longest held. The stable sort keeps list
  // order on ties, and the current cell, at life 1, sorts to the front. A negative max empties the
  // trail.
  if (static_cast<int>(out.size()) > options.max) {
    std::stable_sort(out.begin(), out.end(), [](const TrailCell& a, const TrailCell& b) {
      if (a.life != b.life) return a.life > b.life;
      return a.holdMs > b.holdMs;
    });
    out.resize(static_cast<size_t>(std::max(0, options.max)));
  }
  return out;
}

}  // namespace korv
