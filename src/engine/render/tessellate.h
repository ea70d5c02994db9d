// Tessellation of vector shapes into closed contours for RenderQueue::fillPolygons: arcs
// with a segment count set by their on-screen radius, and strokes as polygons whose pieces
// all wind the same way, so non-zero filling counts overlaps once.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace korv {

/// Contours in one point array; `ends[i]` is one past the last point of contour i, counted
/// from the start of the shape the contour belongs to (see beginShape()).
struct Mesh {
  std::vector<Vec2> points;
  std::vector<uint32_t> ends;
  uint32_t shapePoint = 0;  ///< first point of the shape being built

  void clear() {
    points.clear();
    ends.clear();
    shapePoint = 0;
  }
  void beginShape() { shapePoint = uint32_t(points.size()); }
  /// Ends the current contour (drops it when it has fewer than 3 points).
  void endContour(uint32_t contourStart);
};

/// Largest distance, in device pixels, between a true arc and its chords.
inline constexpr float kArcTolerance = 0.2f;

/// Segments for an arc of `radiusPx` device pixels sweeping `sweep` radians.
int arcSegments(float radiusPx, float sweep);

/// Appends the points of an arc from angle a0 sweeping `sweep` (signed: positive is
/// clockwise on screen) with both end points, transformed by `m`.
void appendArc(std::vector<Vec2>& out, Vec2 c, float r, float a0, float sweep, int segments,
               const Affine& m);

/// Ring between radii r - w/2 and r + w/2 (an outer and a reversed inner contour).
void strokeCircle(Mesh& mesh, Vec2 c, float r, float width, float scale, const Affine& m);

/// Stroke of a polyline of width `width`, centred on the line: butt ends when open, miter
/// joins (limit 10, else bevel). Built in the points' space, then transformed by `m`, so a
/// scaled transform scales the width as well.
void strokePolyline(Mesh& mesh, std::span<const Vec2> pts, bool closed, float width,
                    const Affine& m);

}  // namespace korv
