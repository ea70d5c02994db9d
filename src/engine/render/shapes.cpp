// ShapeRecorder: command recording, cached tessellation and submission.
#include "engine/render/shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_queue.h"

namespace korv {

namespace {

// Re-tessellate when the on-screen scale moves outside this ratio of the cached one.
constexpr float kRescaleRatio = 1.25f;

// Sweep of a canvas-style arc: positive clockwise on screen, at most one full turn.
float arcSweep(float start, float end, bool anticlockwise) {
  float sweep = anticlockwise ? start - end : end - start;
  // A difference of a full turn or more draws the whole circle rather than wrapping: clockwise
  // from 0 to 3π gives exactly 2π. Below that, the difference is wrapped into [0, 2π), so
  // clockwise from 0 to -π/2 gives 3π/2.
  if (sweep >= 2 * kPi) {
    sweep = 2 * kPi;
  } else {
    sweep = std::fmod(sweep, 2 * kPi);
    if (sweep < 0) sweep += 2 * kPi;
  }
  // The sign carries the direction that appendArc expects: anticlockwise from 0 to π/2 wraps to
  // 3π/2 and is returned as -3π/2.
  return anticlockwise ? -sweep : sweep;
}

// endContour drops a contour of fewer than three points, so filling two points or fewer leaves
// nothing in the mesh.
void pushContour(Mesh& mesh, std::span<const Vec2> pts, const Affine& m) {
  uint32_t start = uint32_t(mesh.points.size());
  for (Vec2 p : pts) mesh.points.push_back(m.apply(p));
  mesh.endContour(start);
}

}  // namespace

// p and q are the squared lengths of the columns (a, b) and (c, d). They must match, the columns
// must be orthogonal (each within a tolerance relative to their size), and p must be non-zero.
// scale(2, 2) gives p = q = 4 with a zero dot product and passes; scale(2, 1) gives 4 and 1 and
// fails. A mirror such as scale(-1, 1) also passes.
bool isSimilarity(const Affine& m) {
  float p = m.a * m.a + m.b * m.b, q = m.c * m.c + m.d * m.d, tol = 1e-5f * (p + q);
  return std::fabs(p - q) <= tol && std::fabs(m.a * m.c + m.b * m.d) <= tol && p > 0;
}

// Drops every command, the transform stack and the current transform but keeps the fill and line
// styles. meshScale_ = 0 makes the next tessellate() rebuild.
void ShapeRecorder::clear() {
  cmds_.clear();
  polyPoints_.clear();
  pathEls_.clear();
  path_.clear();
  xf_ = Affine{};
  stack_.clear();
  meshScale_ = 0;
}

void ShapeRecorder::fillStyle(Rgb color, float alpha) {
  fillColor_ = color;
  fillAlpha_ = alpha;
}

void ShapeRecorder::lineStyle(float width, Rgb color, float alpha) {
  lineWidth_ = width;
  lineColor_ = color;
  lineAlpha_ = alpha;
}

// Each command takes a copy of the current colour, alpha, width and transform, so later style or
// transform calls leave recorded shapes unchanged. The returned reference points into cmds_ and
// holds only until the next push, and it invalidates the cached mesh.
ShapeRecorder::Cmd& ShapeRecorder::push(Op op, bool stroke) {
  Cmd& c = cmds_.emplace_back();
  c.op = op;
  c.color = stroke ? lineColor_ : fillColor_;
  c.alpha = stroke ? lineAlpha_ : fillAlpha_;
  c.width = lineWidth_;
  c.xf = xf_;
  meshScale_ = 0;
  return c;
}

void ShapeRecorder::fillRect(float x, float y, float w, float h) {
  Cmd& c = push(Op::FillRect, false);
  c.f[0] = x, c.f[1] = y, c.f[2] = w, c.f[3] = h;
}

void ShapeRecorder::strokeRect(float x, float y, float w, float h) {
  Cmd& c = push(Op::StrokeRect, true);
  c.f[0] = x, c.f[1] = y, c.f[2] = w, c.f[3] = h;
}

void ShapeRecorder::fillRoundedRect(float x, float y, float w, float h, float radius) {
  Cmd& c = push(Op::FillRoundRect, false);
  c.f[0] = x, c.f[1] = y, c.f[2] = w, c.f[3] = h, c.f[4] = radius;
}

void ShapeRecorder::strokeRoundedRect(float x, float y, float w, float h, float radius) {
  Cmd& c = push(Op::StrokeRoundRect, true);
  c.f[0] = x, c.f[1] = y, c.f[2] = w, c.f[3] = h, c.f[4] = radius;
}

void ShapeRecorder::fillCircle(float x, float y, float radius) {
  Cmd& c = push(Op::FillCircle, false);
  c.f[0] = x, c.f[1] = y, c.f[2] = radius;
}

void ShapeRecorder::strokeCircle(float x, float y, float radius) {
  Cmd& c = push(Op::StrokeCircle, true);
  c.f[0] = x, c.f[1] = y, c.f[2] = radius;
}

void ShapeRecorder::fillTriangle(Vec2 a, Vec2 b, Vec2 c) {
  Vec2 pts[3] = {a, b, c};
  fillPoints(pts);
}

void ShapeRecorder::strokeTriangle(Vec2 a, Vec2 b, Vec2 c) {
  Vec2 pts[3] = {a, b, c};
  strokePoints(pts, true);
}

void ShapeRecorder::lineBetween(Vec2 a, Vec2 b) {
  Vec2 pts[2] = {a, b};
  strokePoints(pts, false);
}

void ShapeRecorder::fillPoints(std::span<const Vec2> points) {
  Cmd& c = push(Op::FillPoly, false);
  // The points are copied into polyPoints_ and the command keeps only their [begin, end) range, so
  // the caller's span need not outlive the call.
  c.begin = uint32_t(polyPoints_.size());
  polyPoints_.insert(polyPoints_.end(), points.begin(), points.end());
  c.end = uint32_t(polyPoints_.size());
}

void ShapeRecorder::strokePoints(std::span<const Vec2> points, bool closed) {
  Cmd& c = push(Op::StrokePoly, true);
  c.closed = closed;
  c.begin = uint32_t(polyPoints_.size());
  polyPoints_.insert(polyPoints_.end(), points.begin(), points.end());
  c.end = uint32_t(polyPoints_.size());
}

void ShapeRecorder::beginPath() {
  // Only the path being built is cleared. Without this call, the next fillPath or strokePath also
  // includes every earlier element, because each of them copies path_ whole.
  path_.clear();
}

void ShapeRecorder::moveTo(float x, float y) {
  path_.push_back({PathOp::Move, false, {x, y}});
}

void ShapeRecorder::lineTo(float x, float y) {
  path_.push_back({PathOp::Line, false, {x, y}});
}

void ShapeRecorder::arc(float x, float y, float radius, float startRad, float endRad,
                        bool anticlockwise) {
  path_.push_back({PathOp::Arc, anticlockwise, {x, y, radius, startRad, endRad}});
}

void ShapeRecorder::closePath() {
  path_.push_back({PathOp::Close});
}

void ShapeRecorder::fillPath() {
  Cmd& c = push(Op::FillPath, false);
  c.begin = uint32_t(pathEls_.size());
  pathEls_.insert(pathEls_.end(), path_.begin(), path_.end());
  c.end = uint32_t(pathEls_.size());
}

void ShapeRecorder::strokePath() {
  Cmd& c = push(Op::StrokePath, true);
  c.begin = uint32_t(pathEls_.size());
  pathEls_.insert(pathEls_.end(), path_.begin(), path_.end());
  c.end = uint32_t(pathEls_.size());
}

void ShapeRecorder::save() {
  stack_.push_back(xf_);
}

void ShapeRecorder::restore() {
  // An unmatched restore leaves the transform unchanged.
  if (stack_.empty()) return;
  xf_ = stack_.back();
  stack_.pop_back();
}

void ShapeRecorder::translate(float x, float y) {
  xf_ = xf_ * Affine::translate(x, y);
}
void ShapeRecorder::rotate(float rad) {
  xf_ = xf_ * Affine::rotate(rad);
}
void ShapeRecorder::scale(float sx, float sy) {
  xf_ = xf_ * Affine::scale(sx, sy);
}

// Flattens a recorded path into flat_ (untransformed) with subpaths_ marking where each
// subpath ends and whether it was closed.
void ShapeRecorder::flattenPath(const Cmd& c, float scale) {
  flat_.clear();
  subpaths_.clear();
  uint32_t subStart = 0;
  // Records an end only when the subpath gained points since subStart, so repeated moves or a
  // Close with nothing before it add no empty subpath.
  auto finish = [&](bool closed) {
    if (flat_.size() > subStart) subpaths_.push_back({uint32_t(flat_.size()), closed});
    subStart = uint32_t(flat_.size());
  };
  for (uint32_t i = c.begin; i < c.end; ++i) {
    const PathEl& e = pathEls_[i];
    switch (e.op) {
      case PathOp::Move:
        finish(false);
        flat_.push_back({e.f[0], e.f[1]});
        break;
      case PathOp::Line:
        flat_.push_back({e.f[0], e.f[1]});
        break;
      case PathOp::Arc: {
        // Arc points extend the current subpath, so the step from the previous point to the arc's
        // start is drawn as a straight line. The segment count uses the radius in device pixels,
        // |radius| × scale.
        float sweep = arcSweep(e.f[3], e.f[4], e.anticlockwise);
        int n = arcSegments(std::fabs(e.f[2]) * scale, sweep);
        appendArc(flat_, {e.f[0], e.f[1]}, e.f[2], e.f[3], sweep, n, Affine{});
        break;
      }
      case PathOp::Close:
        // If nothing follows this close, the restart point pushed below ends as a one-point open
        // subpath, which pushContour and strokePolyline both drop.
        if (flat_.size() > subStart) {
          Vec2 first = flat_[subStart];
          finish(true);
          flat_.push_back(first);  // the next subpath starts where this one began
        }
        break;
    }
  }
  finish(false);
}

// Outline of a rounded rectangle, clockwise on screen, into flat_.
void ShapeRecorder::roundRectOutline(const Cmd& c, float scale) {
  float x = c.f[0], y = c.f[1], w = c.f[2], h = c.f[3];
  // The radius is kept within [0, half the shorter side]: w = 100, h = 40 and radius 30 give r =
  // 20, so each short side becomes a semicircle.
  float r = std::clamp(c.f[4], 0.0f, std::min(std::fabs(w), std::fabs(h)) * 0.5f);
  flat_.clear();
  if (r <= 0) {
    flat_.insert(flat_.end(), {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    return;
  }
  int n = arcSegments(r * scale, kPi / 2);
  Vec2 centres[4] = {
      {x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
  for (int k = 0; k < 4; ++k) {
    // Corner k starts at π + k·π/2 and sweeps a quarter turn. The top-left corner runs from (x, y
    // + r) to (x + r, y), followed by the top-right, bottom-right and bottom-left corners. The
    // straight sides are the gaps between one arc's last point and the next arc's first.
    appendArc(flat_, centres[k], r, kPi + k * (kPi / 2), kPi / 2, n, Affine{});
  }
}

// A fill or stroke of a circle under a similarity: an analytic circle item.
bool ShapeRecorder::circleItem(const Cmd& c, Item& it) const {
  if ((c.op != Op::FillCircle && c.op != Op::StrokeCircle) || !isSimilarity(c.xf)) return false;
  // k takes the radius from the command's coordinates into the recorder's space, where the centre
  // is mapped too.
  float k = c.xf.scaleFactor(), r = std::fabs(c.f[2]);
  it.circle = true;
  it.centre = c.xf.apply({c.f[0], c.f[1]});
  if (c.op == Op::FillCircle) {
    it.outer = r * k;
    return true;
  }
  float hw = c.width * 0.5f;
  if (hw <= 0) return false;  // the contour path draws nothing either
  it.outer = (r + hw) * k;
  // A stroke that covers the centre leaves no hole. With r = 10, width 4 gives outer 12k and inner
  // 8k; width 30 gives outer 25k and inner -1, a disc.
  it.inner = r - hw > 0 ? (r - hw) * k : -1.0f;
  return true;
}

void ShapeRecorder::tessellateCmd(const Cmd& c, float scale) {
  Mesh& m = mesh_;
  Item it;
  it.pointBegin = uint32_t(m.points.size());
  it.endBegin = uint32_t(m.ends.size());
  it.color = c.color;
  it.alpha = c.alpha;
  if (meshCircles_ && circleItem(c, it)) {
    items_.push_back(it);
    return;
  }
  // Contour ends are counted from here, matching the point slice that starts at pointBegin.
  m.beginShape();
  // s is device pixels per unit of the command's own coordinates.
  float s = scale * c.xf.scaleFactor();
  const float* f = c.f;
  switch (c.op) {
    case Op::FillRect:
    case Op::StrokeRect: {
      Vec2 r[4] = {
          {f[0], f[1]}, {f[0] + f[2], f[1]}, {f[0] + f[2], f[1] + f[3]}, {f[0], f[1] + f[3]}};
      if (c.op == Op::FillRect) {
        pushContour(m, r, c.xf);
      } else {
        strokePolyline(m, r, true, c.width, c.xf);
      }
      break;
    }
    case Op::FillRoundRect:
      roundRectOutline(c, s);
      pushContour(m, flat_, c.xf);
      break;
    case Op::StrokeRoundRect:
      roundRectOutline(c, s);
      strokePolyline(m, flat_, true, c.width, c.xf);
      break;
    case Op::FillCircle: {
      uint32_t start = uint32_t(m.points.size());
      float r = std::fabs(f[2]);
      appendArc(m.points, {f[0], f[1]}, r, 0, 2 * kPi, arcSegments(r * s, 2 * kPi), c.xf);
      // appendArc emits segments + 1 points and the last one repeats the first.
      m.points.pop_back();
      m.endContour(start);
      break;
    }
    case Op::StrokeCircle:
      korv::strokeCircle(m, {f[0], f[1]}, std::fabs(f[2]), c.width, s, c.xf);
      break;
    case Op::FillPoly:
      pushContour(m, std::span(polyPoints_).subspan(c.begin, c.end - c.begin), c.xf);
      break;
    case Op::StrokePoly:
    case Op::Line:
      strokePolyline(m, std::span(polyPoints_).subspan(c.begin, c.end - c.begin), c.closed, c.width,
                     c.xf);
      break;
    case Op::FillPath:
    case Op::StrokePath: {
      flattenPath(c, s);
      uint32_t start = 0;
      for (auto [end, closed] : subpaths_) {
        auto sub = std::span(flat_).subspan(start, end - start);
        if (c.op == Op::FillPath) {
          pushContour(m, sub, c.xf);
        } else {
          strokePolyline(m, sub, closed, c.width, c.xf);
        }
        start = end;
      }
      break;
    }
  }
  it.pointCount = uint32_t(m.points.size()) - it.pointBegin;
  it.endCount = uint32_t(m.ends.size()) - it.endBegin;
  // A shape whose contours were all dropped yields no item. Examples are a degenerate polygon, or
  // a zero-width circle stroke that circleItem flagged as a circle and then declined.
  if (it.endCount > 0) items_.push_back(it);
}

const Mesh& ShapeRecorder::tessellate(float deviceScale, bool circles) {
  // The cache is reused only when it is valid, was built with the same circle choice, and the new
  // scale lies strictly within a factor of kRescaleRatio of the cached one. A cache built at scale
  // 2 serves scales above 1.6 and below 2.5.
  if (meshScale_ > 0 && circles == meshCircles_ && deviceScale < meshScale_ * kRescaleRatio &&
      deviceScale * kRescaleRatio > meshScale_) {
    return mesh_;
  }
  mesh_.clear();
  items_.clear();
  meshCircles_ = circles;
  for (const Cmd& c : cmds_) tessellateCmd(c, deviceScale);
  // A non-positive scale is stored as a tiny positive value, not 0, which marks the cache invalid.
  // A scale of 0 still fails the lower bound on the next call and rebuilds.
  meshScale_ = deviceScale > 0 ? deviceScale : 1e-6f;
  return mesh_;
}

void ShapeRecorder::submit(RenderQueue& queue, const Affine& world, float alpha) {
  // The mesh stays in local space and world is applied per item, so only the world's scale affects
  // tessellation. Circle items are requested only when world keeps circles round.
  float k = world.scaleFactor();
  const Mesh& m = tessellate(k, isSimilarity(world));
  std::span<const Vec2> points(m.points);
  std::span<const uint32_t> ends(m.ends);
  for (const Item& it : items_) {
    float a = it.alpha * alpha;
    if (a <= 0) continue;
    if (it.circle) {
      // Centre and radii move from recorder space to device space. A hole radius of -1 stays
      // negative under a positive k, so a disc stays a disc.
      queue.fillRing(world.apply(it.centre), it.outer * k, it.inner * k, it.color, a);
      continue;
    }
    queue.fillPolygons(points.subspan(it.pointBegin, it.pointCount),
                       ends.subspan(it.endBegin, it.endCount), world, it.color, a);
  }
}

}  // namespace korv
