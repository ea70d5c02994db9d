// Graphics: a display object that records vector shapes (fills and strokes of rectangles,
// circles, triangles, lines and paths) and draws them antialiased. What it records is
// tessellated once and cached until clear(), so static graphics cost only their raster.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/display/game_object.h"

namespace korv {

class Graphics : public GameObject {
 public:
  Graphics();
  ~Graphics() override;

  Graphics& clear();
  Graphics& fillStyle(Rgb color, float alpha = 1.0f);
  Graphics& lineStyle(float width, Rgb color, float alpha = 1.0f);

  Graphics& fillRect(float x, float y, float w, float h);
  Graphics& strokeRect(float x, float y, float w, float h);
  Graphics& fillRoundedRect(float x, float y, float w, float h, float radius);
  Graphics& strokeRoundedRect(float x, float y, float w, float h, float radius);
  Graphics& fillCircle(float x, float y, float radius);
  Graphics& strokeCircle(float x, float y, float radius);
  Graphics& fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2);
  Graphics& strokeTriangle(float x0, float y0, float x1, float y1, float x2, float y2);
  Graphics& lineBetween(float x0, float y0, float x1, float y1);
  /// Closed polygon through the points.
  Graphics& fillPoints(const std::vector<Vec2>& points);
  Graphics& strokePoints(const std::vector<Vec2>& points, bool closed = true);

  // Path building, canvas style.
  Graphics& beginPath();
  Graphics& moveTo(float x, float y);
  Graphics& lineTo(float x, float y);
  Graphics& arc(float x, float y, float radius, float startRad, float endRad,
                bool anticlockwise = false);
  Graphics& closePath();
  Graphics& fillPath();
  Graphics& strokePath();

  // Transform stack applied to the following shapes.
  Graphics& save();
  Graphics& restore();
  Graphics& translateCanvas(float x, float y);
  Graphics& rotateCanvas(float rad);
  Graphics& scaleCanvas(float sx, float sy);

  /// Number of recorded shapes (for tests and stats).
  size_t commandCount() const;

  /// Keeps the shapes rasterised in one cached image, drawn each frame in their place: for a
  /// layer that moves but rarely changes. Moves snap to whole device pixels from where the
  /// image was built; a new scale or rotation, clear() or new shapes rebuild it. The object's
  /// alpha then fades the layer as a whole.
  Graphics& setCacheAsBitmap(bool on);
  bool cacheAsBitmap() const;
  /// Times the cached image was rasterised (0 without the cache).
  size_t cacheBuilds() const;

  void render(RenderQueue& queue, const Affine& world, float alpha) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
