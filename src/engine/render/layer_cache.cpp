// LayerCache: builds the cached image through a RenderQueue of its own (cleared to
// transparent), so its pixels are exactly what the frame's queue would rasterise, and draws it
// as one image snapped to whole device pixels from the phase it was built at.
#include "engine/render/layer_cache.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_queue.h"
#include "engine/render/shapes.h"

namespace korv {

namespace {

// Pixels of room around the shapes' points: antialiased edges and curve tolerance.
constexpr int kMargin = 2;

bool sameLinear(const Affine& a, const Affine& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

}  // namespace

bool LayerCache::build(ShapeRecorder& rec, const Affine& world) {
  built_ = world;
  commands_ = rec.commandCount();
  valid_ = true;
  direct_ = true;
  // Built at the translation's fractional phase; whole pixels are added when drawing.
  const float baseX = std::floor(world.tx), baseY = std::floor(world.ty);
  Affine phase = world;
  phase.tx -= baseX;
  phase.ty -= baseY;
  const float k = world.scaleFactor();
  const Mesh& mesh = rec.tessellate(k, isSimilarity(world));
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  auto grow = [&](Vec2 p, float r) {
    minX = std::min(minX, p.x - r), maxX = std::max(maxX, p.x + r);
    minY = std::min(minY, p.y - r), maxY = std::max(maxY, p.y + r);
  };
  for (const ShapeRecorder::Item& it : rec.items()) {
    if (it.circle) {
      grow(phase.apply(it.centre), it.outer * k);
      continue;
    }
    for (uint32_t i = it.pointBegin; i < it.pointBegin + it.pointCount; ++i)
      grow(phase.apply(mesh.points[i]), 0);
  }
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)))
    return false;
  const double w = double(std::ceil(maxX)) - std::floor(minX) + 2 * kMargin;
  const double h = double(std::ceil(maxY)) - std::floor(minY) + 2 * kMargin;
  if (w * h > double(kMaxPixels) || w > 16384 || h > 16384) return false;
  const int x0 = int(std::floor(minX)) - kMargin, y0 = int(std::floor(minY)) - kMargin;
  RenderQueue layer;
  layer.beginLayer(int(w), int(h));
  rec.submit(layer, Affine::translate(float(-x0), float(-y0)) * phase, 1);
  layer.flush(image_);
  originX_ = x0 + int(baseX);
  originY_ = y0 + int(baseY);
  direct_ = false;
  ++builds_;
  return true;
}

void LayerCache::submit(ShapeRecorder& rec, RenderQueue& queue, const Affine& world,
                        float alpha) {
  if (!valid_ || commands_ != rec.commandCount() || !sameLinear(world, built_)) build(rec, world);
  if (direct_) return rec.submit(queue, world, alpha);
  const float dx = std::round(world.tx - built_.tx), dy = std::round(world.ty - built_.ty);
  queue.drawImage(image_, Affine::translate(float(originX_) + dx, float(originY_) + dy), alpha);
}

}  // namespace korv
