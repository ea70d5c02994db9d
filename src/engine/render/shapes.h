// ShapeRecorder: records vector shapes in local space (Phaser-style Graphics calls), turns
// them into filled contours and submits them to a RenderQueue. The tessellation is cached
// until clear() and redone only when the on-screen scale changes notably, because curve
// segment counts depend on it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/tessellate.h"

namespace korv {

class RenderQueue;

/// True when `m` maps circles to circles: orthogonal columns of equal length.
bool isSimilarity(const Affine& m);

class ShapeRecorder {
 public:
  /// One fill of the tessellation: the points and contour ends of one recorded shape, or
  /// an analytic circle (disc or ring) when `circle` is set.
  struct Item {
    uint32_t pointBegin = 0, pointCount = 0, endBegin = 0, endCount = 0;
    Rgb color = 0;
    float alpha = 1;
    bool circle = false;
    Vec2 centre;       ///< circle centre, in the recorder's space (before the world)
    float outer = 0;   ///< circle outer radius, same space
    float inner = -1;  ///< ring hole radius, same space (< 0: a disc)
  };

  void clear();
  void fillStyle(Rgb color, float alpha);
  void lineStyle(float width, Rgb color, float alpha);

  void fillRect(float x, float y, float w, float h);
  void strokeRect(float x, float y, float w, float h);
  void fillRoundedRect(float x, float y, float w, float h, float radius);
  void strokeRoundedRect(float x, float y, float w, float h, float radius);
  void fillCircle(float x, float y, float radius);
  void strokeCircle(float x, float y, float radius);
  void fillTriangle(Vec2 a, Vec2 b, Vec2 c);
  void strokeTriangle(Vec2 a, Vec2 b, Vec2 c);
  void lineBetween(Vec2 a, Vec2 b);
  void fillPoints(std::span<const Vec2> points);
  void strokePoints(std::span<const Vec2> points, bool closed);

  void beginPath();
  void moveTo(float x, float y);
  void lineTo(float x, float y);
  /// Arc around (x, y); angles in radians, clockwise on screen unless anticlockwise.
  void arc(float x, float y, float radius, float startRad, float endRad, bool anticlockwise);
  void closePath();
  void fillPath();
  void strokePath();

  void save();
  void restore();
  void translate(float x, float y);
  void rotate(float rad);
  void scale(float sx, float sy);

  size_t commandCount() const { return cmds_.size(); }

  /// Tessellates for `deviceScale` on-screen pixels per local unit (cached) and returns it.
  /// With `circles`, circles under a similarity transform become circle items, not contours.
  const Mesh& tessellate(float deviceScale, bool circles = false);
  const std::vector<Item>& items() const { return items_; }

  /// Submits every shape to `queue` through `world` (local space to device pixels) with
  /// the alphas multiplied by `alpha`.
  void submit(RenderQueue& queue, const Affine& world, float alpha);

 private:
  enum class Op : uint8_t {
    FillRect,
    StrokeRect,
    FillRoundRect,
    StrokeRoundRect,
    FillCircle,
    StrokeCircle,
    FillPoly,
    StrokePoly,
    Line,
    FillPath,
    StrokePath
  };
  struct Cmd {
    Op op;
    bool closed = false;
    Rgb color = 0;
    float alpha = 1, width = 1;
    Affine xf;
    float f[5] = {};
    uint32_t begin = 0, end = 0;  // range in polyPoints_ (polygons) or pathEls_ (paths)
  };
  enum class PathOp : uint8_t { Move, Line, Arc, Close };
  struct PathEl {
    PathOp op;
    bool anticlockwise = false;
    float f[5] = {};
  };

  Cmd& push(Op op, bool stroke);
  bool circleItem(const Cmd& c, Item& it) const;
  void tessellateCmd(const Cmd& c, float scale);
  void flattenPath(const Cmd& c, float scale);
  void roundRectOutline(const Cmd& c, float scale);

  Rgb fillColor_ = 0xFFFFFF, lineColor_ = 0xFFFFFF;
  float fillAlpha_ = 1, lineAlpha_ = 1, lineWidth_ = 1;
  Affine xf_;
  std::vector<Affine> stack_;
  std::vector<Cmd> cmds_;
  std::vector<Vec2> polyPoints_;
  std::vector<PathEl> pathEls_;  // recorded paths (copied at fillPath/strokePath)
  std::vector<PathEl> path_;     // the path being built

  // Tessellation cache.
  Mesh mesh_;
  std::vector<Item> items_;
  float meshScale_ = 0;  // 0 = invalid
  bool meshCircles_ = false;
  // Scratch for flattening paths: points and subpath {end, closed} pairs.
  std::vector<Vec2> flat_;
  std::vector<std::pair<uint32_t, bool>> subpaths_;
};

}  // namespace korv
