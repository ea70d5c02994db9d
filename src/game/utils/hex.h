// Flat-top hex grid: axial coordinates and their pixel conversions, single-hex drawing
// (outline, fill, partial outline), tiling a rectangle, and the pure hex-trail update.
// Hex (0, 0) is centred on pixel (0, 0); q counts columns rightwards, r rows down a column.
// Corner i lies at angle i * 60 degrees (+ rotation) from the centre, y pointing down.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class Graphics;

/// Axial hex coordinates.
struct HexCoord {
  int q = 0;
  int r = 0;
  friend constexpr bool operator==(HexCoord, HexCoord) = default;
};

/// The six neighbour offsets, in the grid's fixed order.
inline constexpr std::array<HexCoord, 6> HEX_DIRECTIONS{{
    {1, 0},
    {1, -1},
    {0, -1},
    {-1, 0},
    {-1, 1},
    {0, 1},
}};

/// Distance between hex centres: `dx` between columns, `dy` between rows of a column.
struct HexSpacing {
  float dx = 0;  ///< px, 1.5 * size
  float dy = 0;  ///< px, sqrt(3) * size
};

/// An axis-aligned rectangle in pixels.
struct HexRect {
  float x = 0, y = 0;  ///< px, top-left corner
  float w = 0, h = 0;  ///< px
};

/// One cell of the highlight trail under the ship.
struct TrailCell {
  int q = 0;
  int r = 0;
  double holdMs = 0;  ///< ms of full strength left
  double life = 1;    ///< strength 0..1
};

struct HexTrailOptions {
  double holdMs = HEX.trailHoldMs;  ///< ms a left cell stays at full strength
  double fadeMs = HEX.trailFadeMs;  ///< ms it then takes to fade from 1 to 0
  int max = HEX.trailMax;           ///< most cells kept
};

/// A straight piece of a hex outline.
struct HexSegment {
  Vec2 a, b;
};

HexSpacing hexSpacing(float size);
/// Centre of hex (q, r) in pixels.
Vec2 hexToPixel(int q, int r, float size = HEX.size);
/// Nearest hex of fractional cube coordinates; halves round upwards.
HexCoord cubeRound(double x, double y, double z);
/// The hex containing the point.
HexCoord pixelToHex(double x, double y, float size = HEX.size);
/// Corner i at angle pi/3 * i + rotation from the centre.
std::array<Vec2, 6> hexCorners(float x, float y, float size, float rotation = 0);

/// Six separate segments, corner i to corner i + 1, in the current line style.
void strokeHex(Graphics& g, float x, float y, float size, float rotation = 0);
/// One closed path through the six corners, in the current fill style.
void fillHex(Graphics& g, float x, float y, float size, float rotation = 0);

/// Segments of a partial outline: from the middle of the bottom edge (when unrotated),
/// clockwise on screen, covering `progress` (clamped 0..1) of the perimeter.
std::vector<HexSegment> hexProgressSegments(float x, float y, float size, float progress,
                                            float rotation = 0);
/// Draws hexProgressSegments in the current line style; nothing for progress <= 0.
void strokeHexProgress(Graphics& g, float x, float y, float size, float progress,
                       float rotation = 0);

/// Visitor of forEachHexInRect: centre x, centre y (px), q, r.
using HexVisitor = std::function<void(float, float, int, int)>;

/// Visits every hex whose centre (grid shifted by `offset`) lies within `rect` grown by
/// 1.05 sizes, exactly once, column by column left to right, each column top to bottom.
void forEachHexInRect(const HexRect& rect, float size, Vec2 offset, const HexVisitor& visit);
void forEachHexInRect(const HexRect& rect, float size, const HexVisitor& visit);

/// Strokes every hex of forEachHexInRect (offset 0) with 1 px lines of `color` at `alpha`.
void drawHexGrid(Graphics& g, const HexRect& rect, float size, Rgb color, float alpha);

/// Ages the trail by `deltaMs` and puts `cell` (when given) at full strength, in place if
/// already listed. Returns a new list; when more than `max` remain, keeps the strongest.
std::vector<TrailCell> updateHexTrail(const std::vector<TrailCell>& trail,
                                      std::optional<HexCoord> cell, double deltaMs,
                                      const HexTrailOptions& options = {});

}  // namespace korv
