// Text: a display object showing styled text. The text is laid out when it changes (so its
// size is known at once) and rasterised lazily at the scale it is drawn at.
#pragma once
#include <string>

#include "engine/display/game_object.h"
#include "engine/render/layer_cache.h"
#include "engine/text/text.h"

namespace korv {

class Text : public GameObject {
 public:
  Text(FontLibrary& fonts, float x, float y, std::string text, TextStyle style);

  Text& setText(std::string text);
  const std::string& text() const { return text_; }
  Text& setStyle(TextStyle style);
  const TextStyle& style() const { return style_; }
  /// Edits the style in place and re-lays the text out.
  template <class Fn>
  Text& updateStyle(Fn&& fn) {
    fn(style_);
    relayout();
    return *this;
  }
  Text& setColor(Rgb color, float alpha = 1.0f);
  Text& setFontSize(float px);
  Text& setShadow(float offsetX, float offsetY, Rgb color, float blur, bool stroke = false,
                  bool fill = true, float alpha = 1.0f);
  Text& setOrigin(float ox, float oy) { originX = ox, originY = oy; return *this; }

  /// Measured size of the text box, logical px (before scale).
  float width() const { return layout_.width; }
  float height() const { return layout_.height; }
  float displayWidth() const { return layout_.width * scaleX; }
  float displayHeight() const { return layout_.height * scaleY; }

  void render(RenderQueue& queue, const Affine& world, float alpha) override;

  float originX = 0, originY = 0;

 private:
  void relayout();
  FontLibrary& fonts_;
  std::string text_;
  TextStyle style_;
  TextLayout layout_;
  RenderedText rendered_;
  ShiftedImage shifted_;  // the image resampled at a steady sub-pixel position
  float renderedScale_ = 0;
  bool dirty_ = true;
};

}  // namespace korv
