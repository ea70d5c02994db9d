// LayerCache: builds the cached image through a RenderQueue of its own (cleared to
// transparent), so its pixels are exactly what the frame's queue would rasterise, and draws it
// as one image snapped to whole device pixels from the phase it was built at.
#include "engine/render/layer_cache.h"

#include <algorithm>
#include <cmath>

#include "engine/render/raster.h"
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

void ShiftedImage::draw(RenderQueue& queue, const Image& image, const Affine& m, float alpha) {
  const float baseX = std::floor(m.tx), baseY = std::floor(m.ty);
  const float fx = m.tx - baseX, fy = m.ty - baseY;
  if (!m.isTranslationOnly() || (fx == 0 && fy == 0) || image.width <= 0 || image.height <= 0)
    return queue.drawImage(image, m, alpha);
  const bool same = image.stamp == source_ && fx == phaseX_ && fy == phaseY_;
  if (!same) {
    source_ = image.stamp, phaseX_ = fx, phaseY_ = fy;
    ready_ = false;
    return queue.drawImage(image, m, alpha);  // kept only once it stays put a second draw
  }
  if (!ready_) {
    // Pixel j of the copy samples the image where device pixel base - 1 + j does.
    const int w = image.width + 2, h = image.height + 2;
    shifted_.width = w, shifted_.height = h;
    shifted_.pixels.assign(size_t(w) * h, 0);
    shifted_.touch();
    raster::drawImage(shifted_, image, Affine::translate(fx + 1, fy + 1), 1, 0, 0, w, h);
    ready_ = true;
    ++builds_;
  }
  queue.drawImage(shifted_, Affine::translate(baseX - 1, baseY - 1), alpha);
}

}  // namespace korv
