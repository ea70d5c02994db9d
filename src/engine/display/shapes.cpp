// Rectangle, Circle and Sprite drawing.
#include "engine/display/shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_queue.h"

namespace korv {

int circleSegments(float radius) {
  // Keeps the chord's sagitta below ~0.15 px.
  float r = std::max(radius, 0.5f);
  // n is the smallest count whose sagitta r(1 - cos(pi/n)) stays within 0.15. For r = 10,
  // acos(0.985) ≈ 0.1734, and pi / 0.1734 ≈ 18.1, which rounds up to 19.
  int n = static_cast<int>(std::ceil(kPi / std::acos(std::max(0.0f, 1.0f - 0.15f / r))));
  // Tiny radii are floored at 0.5 px, which gives 4 before the clamp lifts it to 8.
  return std::clamp(n, 8, 256);
}

Shape& Shape::setFillStyle(Rgb color, float a) {
  filled = true, fillColor = color, fillAlpha = a;
  return *this;
}

Shape& Shape::setStrokeStyle(float w, Rgb color, float a) {
  // A width of zero or less turns the stroke off but still records the values.
  stroked = w > 0, lineWidth = w, strokeColor = color, strokeAlpha = a;
  return *this;
}

Shape& Shape::setDisplaySize(float w, float h) {
  // The scale is relative to the current size: width 20 and w = 50 give scaleX 2.5. A zero size
  // leaves the scale at 1.
  scaleX = width > 0 ? w / width : 1;
  scaleY = height > 0 ? h / height : 1;
  return *this;
}

void Shape::renderOutline(RenderQueue& queue, const Affine& world, float a) {
  a *= alpha;
  // The origin shifts the outline, so originX = 0.5 puts the shape's horizontal centre on x.
  Affine m = world * Affine::translate(-originX * width, -originY * height);
  // The device scale is handed to outline so that the circle's segment count follows the on-screen
  // size.
  float scale = m.scaleFactor();
  std::vector<Vec2> pts;
  outline(pts, scale);
  uint32_t n = static_cast<uint32_t>(pts.size());
  if (filled && fillAlpha > 0) {
    uint32_t ends[] = {n};
    queue.fillPolygons(pts, ends, m, fillColor, a * fillAlpha);
  }
  if (!stroked || strokeAlpha <= 0 || lineWidth <= 0) return;
  // Outline as a ring centred on the edge: outer contour plus the inner one reversed.
  float cx = width / 2, cy = height / 2, h = lineWidth / 2;
  std::vector<Vec2> ring;
  ring.reserve(2 * n);
  // Each point is scaled about the centre so the edge moves by grow along each axis: with width 20
  // and grow 2, sx = 1.2 and x = 20 becomes 22.
  auto scaled = [&](Vec2 p, float grow) {
    float sx = width > 0 ? (width / 2 + grow) / (width / 2) : 1;
    float sy = height > 0 ? (height / 2 + grow) / (height / 2) : 1;
    return Vec2{cx + (p.x - cx) * sx, cy + (p.y - cy) * sy};
  };
  for (auto p : pts) ring.push_back(scaled(p, h));
  // The inner shrink is capped at the smaller half-size so the contour cannot pass the centre: a 4
  // px line on a shape 2 px high shrinks by only 1.
  for (size_t i = n; i-- > 0;) ring.push_back(scaled(pts[i], -std::min(h, std::min(cx, cy))));
  // Both contours share one buffer, ending at n and at 2n.
  uint32_t ends[] = {n, 2 * n};
  queue.fillPolygons(ring, ends, m, strokeColor, a * strokeAlpha);
}

Rectangle::Rectangle(float px, float py, float w, float h, Rgb fill, float fa) {
  x = px, y = py, width = w, height = h;
  setFillStyle(fill, fa);
}

Rectangle::Rectangle(float px, float py, float w, float h) { x = px, y = py, width = w, height = h; }

void Rectangle::outline(std::vector<Vec2>& pts, float) const {
  pts = {{0, 0}, {width, 0}, {width, height}, {0, height}};
}

void Rectangle::render(RenderQueue& queue, const Affine& world, float a) {
  renderOutline(queue, world, a);
}

Circle::Circle(float px, float py, float r, Rgb fill, float fa) {
  x = px, y = py;
  // outline reads the radius back as width / 2.
  setRadius(r);
  setFillStyle(fill, fa);
}

void Circle::outline(std::vector<Vec2>& pts, float deviceScale) const {
  float r = width / 2;
  // Segments depend on the drawn size, so a scaled-up circle gets more of them.
  int n = circleSegments(r * deviceScale);
  pts.resize(n);
  for (int i = 0; i < n; ++i) {
    float t = 2 * kPi * i / n;
    // Points lie in the bounding box, whose centre is at (r, r), which keeps the origin offset in
    // renderOutline consistent with the rectangle's.
    pts[i] = {r + r * std::cos(t), r + r * std::sin(t)};
  }
}

void Circle::render(RenderQueue& queue, const Affine& world, float a) {
  renderOutline(queue, world, a);
}

Sprite::Sprite(float px, float py, std::shared_ptr<const Texture> texture)
    : texture_(std::move(texture)) {
  x = px, y = py;
}

void Sprite::render(RenderQueue& queue, const Affine& world, float a) {
  // Without a texture, or with an empty image, nothing is drawn.
  if (!texture_ || texture_->image.width == 0) return;
  // An image rasterised at resolution 2 is scaled by 0.5, so it covers its logical size.
  float inv = 1.0f / texture_->resolution;
  Affine m = world * Affine::translate(-originX * width(), -originY * height()) *
             Affine::scale(inv, inv);
  queue.drawImage(texture_->image, m, a * alpha);
}

}  // namespace korv
