// Graphics: a thin display-object wrapper over ShapeRecorder, which records, tessellates,
// caches and submits the shapes.
#include "engine/display/graphics.h"

#include "engine/render/layer_cache.h"
#include "engine/render/shapes.h"

namespace korv {

// The recorder holds every shape, and the optional cache keeps one raster of them. Keeping both
// here leaves the header free of render includes.
struct Graphics::Impl {
  ShapeRecorder rec;
  std::unique_ptr<LayerCache> cache;  // set by setCacheAsBitmap
};

// The constructor always allocates Impl, so every method may use impl_ without a null check.
Graphics::Graphics() : impl_(std::make_unique<Impl>()) {}
// The destructor is defined here, where Impl is complete, because unique_ptr needs the full type
// in order to delete it.
Graphics::~Graphics() = default;

Graphics& Graphics::clear() {
  impl_->rec.clear();
  // The cached image no longer matches the emptied recorder, so it is invalidated to be rebuilt.
  if (impl_->cache) impl_->cache->invalidate();
  return *this;
}

// Only the recorder's current style changes; this object's own alpha is applied separately at
// render time.
Graphics& Graphics::fillStyle(Rgb color, float a) {
  impl_->rec.fillStyle(color, a);
  return *this;
}

Graphics& Graphics::lineStyle(float width, Rgb color, float a) {
  impl_->rec.lineStyle(width, color, a);
  return *this;
}

Graphics& Graphics::fillRect(float px, float py, float w, float h) {
  impl_->rec.fillRect(px, py, w, h);
  return *this;
}

Graphics& Graphics::strokeRect(float px, float py, float w, float h) {
  impl_->rec.strokeRect(px, py, w, h);
  return *this;
}

Graphics& Graphics::fillRoundedRect(float px, float py, float w, float h, float radius) {
  impl_->rec.fillRoundedRect(px, py, w, h, radius);
  return *this;
}

Graphics& Graphics::strokeRoundedRect(float px, float py, float w, float h, float radius) {
  impl_->rec.strokeRoundedRect(px, py, w, h, radius);
  return *this;
}

Graphics& Graphics::fillCircle(float px, float py, float radius) {
  impl_->rec.fillCircle(px, py, radius);
  return *this;
}

Graphics& Graphics::strokeCircle(float px, float py, float radius) {
  impl_->rec.strokeCircle(px, py, radius);
  return *this;
}

Graphics& Graphics::fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2) {
  // The six coordinates are packed into three Vec2 points for the recorder.
  impl_->rec.fillTriangle({x0, y0}, {x1, y1}, {x2, y2});
  return *this;
}

Graphics& Graphics::strokeTriangle(float x0, float y0, float x1, float y1, float x2, float y2) {
  impl_->rec.strokeTriangle({x0, y0}, {x1, y1}, {x2, y2});
  return *this;
}

Graphics& Graphics::lineBetween(float x0, float y0, float x1, float y1) {
  impl_->rec.lineBetween({x0, y0}, {x1, y1});
  return *this;
}

Graphics& Graphics::fillPoints(const std::vector<Vec2>& points) {
  impl_->rec.fillPoints(points);
  return *this;
}

Graphics& Graphics::strokePoints(const std::vector<Vec2>& points, bool closed) {
  impl_->rec.strokePoints(points, closed);
  return *this;
}

Graphics& Graphics::beginPath() {
  impl_->rec.beginPath();
  return *this;
}

Graphics& Graphics::moveTo(float px, float py) {
  impl_->rec.moveTo(px, py);
  return *this;
}

Graphics& Graphics::lineTo(float px, float py) {
  impl_->rec.lineTo(px, py);
  return *this;
}

Graphics& Graphics::arc(float px, float py, float radius, float startRad, float endRad,
                        bool anticlockwise) {
  // The arguments pass unchanged to the recorder, including the direction flag.
  impl_->rec.arc(px, py, radius, startRad, endRad, anticlockwise);
  return *this;
}

Graphics& Graphics::closePath() {
  impl_->rec.closePath();
  return *this;
}

Graphics& Graphics::fillPath() {
  impl_->rec.fillPath();
  return *this;
}

Graphics& Graphics::strokePath() {
  impl_->rec.strokePath();
  return *this;
}

Graphics& Graphics::save() {
  impl_->rec.save();
  return *this;
}

Graphics& Graphics::restore() {
  impl_->rec.restore();
  return *this;
}

Graphics& Graphics::translateCanvas(float px, float py) {
  // The canvas calls feed the recorder's transform stack. They are separate from the object's x,
  // y, rotation and scale fields, which are applied through localTransform.
  impl_->rec.translate(px, py);
  return *this;
}

Graphics& Graphics::rotateCanvas(float rad) {
  impl_->rec.rotate(rad);
  return *this;
}

Graphics& Graphics::scaleCanvas(float sx, float sy) {
  impl_->rec.scale(sx, sy);
  return *this;
}

// The count comes from the recorder and is unaffected by whether the cache is on.
size_t Graphics::commandCount() const {
  return impl_->rec.commandCount();
}

Graphics& Graphics::setCacheAsBitmap(bool on) {
  // Turning the cache off drops the raster. Turning it on while it is already on keeps the
  // existing cache and its build count.
  if (!on) {
    impl_->cache.reset();
  } else if (!impl_->cache) {
    impl_->cache = std::make_unique<LayerCache>();
  }
  return *this;
}

bool Graphics::cacheAsBitmap() const {
  return impl_->cache != nullptr;
}

size_t Graphics::cacheBuilds() const {
  // Returns 0 without a cache; a cache destroyed by setCacheAsBitmap(false) loses its count.
  return impl_->cache ? impl_->cache->builds() : 0;
}

void Graphics::render(RenderQueue& queue, const Affine& world, float parentAlpha) {
  // Visibility is checked here too, so the object draws nothing even when render is called outside
  // a DisplayList.
  if (!visible) return;
  // With the cache, the recorder is handed to it along with the combined alpha: a parent at 0.5
  // and this object at 0.8 fade the layer to 0.4.
  if (impl_->cache) return impl_->cache->submit(impl_->rec, queue, world, parentAlpha * alpha);
  impl_->rec.submit(queue, world, parentAlpha * alpha);
}

}  // namespace korv
