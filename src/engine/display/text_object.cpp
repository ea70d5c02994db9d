// Text display object: layout on change, raster on draw.
#include "engine/display/text_object.h"

#include <cmath>

#include "engine/render/render_queue.h"

namespace korv {

Text::Text(FontLibrary& fonts, float px, float py, std::string text, TextStyle style)
    : fonts_(fonts), text_(std::move(text)), style_(std::move(style)) {
  x = px, y = py;
  // Lays the text out immediately so width() and height() are valid before the first render.
  relayout();
}

void Text::relayout() {
  layout_ = layoutText(fonts_, text_, style_);
  // dirty_ makes the next render() rasterise again even if the scale has not moved.
  dirty_ = true;
}

Text& Text::setText(std::string text) {
  // Identical text skips the relayout and keeps the cached raster.
  if (text == text_) return *this;
  text_ = std::move(text);
  relayout();
  return *this;
}

Text& Text::setStyle(TextStyle style) {
  style_ = std::move(style);
  relayout();
  return *this;
}

Text& Text::setColor(Rgb color, float a) {
  return updateStyle([&](TextStyle& s) { s.color = color, s.colorAlpha = a; });
}

Text& Text::setFontSize(float px) {
  return updateStyle([&](TextStyle& s) { s.fontSize = px; });
}

Text& Text::setShadow(float ox, float oy, Rgb color, float blur, bool stroke, bool fill,
                      float a) {
  return updateStyle([&](TextStyle& s) { s.shadow = {ox, oy, color, a, blur, stroke, fill}; });
}

void Text::render(RenderQueue& queue, const Affine& world, float a) {
  if (text_.empty()) return;
  float scale = world.scaleFactor();
  // A non-positive scale draws nothing and leaves the cached raster untouched.
  if (scale <= 0) return;
  // Re-rasterise when the text changed or the on-screen scale moved noticeably.
  if (dirty_ || std::fabs(scale - renderedScale_) > renderedScale_ * 0.05f) {
    // Re-rasterise example: rendered at scale 2, a draw at 2.08 reuses the image (0.08 is not
    // above 0.1), but one at 2.15 rasterises again. Since renderedScale_ starts at 0, the first
    // draw always rasterises.
    rendered_ = renderLayout(fonts_, layout_, style_, scale);
    renderedScale_ = scale;
    dirty_ = false;
  }
  // The raster may be up to 5% off the current scale; undoing renderedScale_ returns it to logical
  // px, so world alone applies the real scale.
  float inv = 1.0f / renderedScale_;
  Affine m = world *
             Affine::translate(-originX * layout_.width + rendered_.offsetX,
                               -originY * layout_.height + rendered_.offsetY) *
             Affine::scale(inv, inv);
  // The object's own alpha multiplies the alpha passed in.
  shifted_.draw(queue, rendered_.image, m, a * alpha);
}

}  // namespace korv
