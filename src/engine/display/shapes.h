// Simple filled/outlined shapes as display objects: Rectangle and Circle, plus Sprite,
// which draws a texture. Origins are fractions of the display size (0.5 = centred).
#pragma once
#include <memory>
#include <string>

#include "engine/display/game_object.h"
#include "engine/render/image.h"

namespace korv {

class Shape : public GameObject {
 public:
  Shape& setFillStyle(Rgb color, float alpha = 1.0f);
  Shape& setStrokeStyle(float width, Rgb color, float alpha = 1.0f);
  Shape& setOrigin(float ox, float oy) { originX = ox, originY = oy; return *this; }
  Shape& setDisplaySize(float w, float h);

  float width = 0, height = 0;  ///< natural size, px
  float originX = 0.5f, originY = 0.5f;
  bool filled = false, stroked = false;
  Rgb fillColor = 0xFFFFFF;
  float fillAlpha = 1;
  Rgb strokeColor = 0xFFFFFF;
  float strokeAlpha = 1, lineWidth = 1;  ///< outline width, px

 protected:
  /// Local outline of the shape with the top-left of its box at (0,0), `segments` for curves.
  virtual void outline(std::vector<Vec2>& pts, float deviceScale) const = 0;
  void renderOutline(RenderQueue& queue, const Affine& world, float alpha);
};

class Rectangle : public Shape {
 public:
  Rectangle(float x, float y, float w, float h, Rgb fill, float fillAlpha = 1.0f);
  Rectangle(float x, float y, float w, float h);  ///< no fill
  void render(RenderQueue& queue, const Affine& world, float alpha) override;

 protected:
  void outline(std::vector<Vec2>& pts, float deviceScale) const override;
};

class Circle : public Shape {
 public:
  Circle(float x, float y, float radius, Rgb fill, float fillAlpha = 1.0f);
  float radius() const { return width / 2; }
  void setRadius(float r) { width = height = 2 * r; }
  void render(RenderQueue& queue, const Affine& world, float alpha) override;

 protected:
  void outline(std::vector<Vec2>& pts, float deviceScale) const override;
};

/// A texture: pixels plus how many pixels make one logical px.
struct Texture {
  Image image;
  float resolution = 1;
  float width() const { return image.width / resolution; }
  float height() const { return image.height / resolution; }
};

class Sprite : public GameObject {
 public:
  Sprite(float x, float y, std::shared_ptr<const Texture> texture);
  Sprite& setOrigin(float ox, float oy) { originX = ox, originY = oy; return *this; }
  void setTexture(std::shared_ptr<const Texture> t) { texture_ = std::move(t); }
  float width() const { return texture_ ? texture_->width() : 0; }
  float height() const { return texture_ ? texture_->height() : 0; }
  void render(RenderQueue& queue, const Affine& world, float alpha) override;

  float originX = 0.5f, originY = 0.5f;

 private:
  std::shared_ptr<const Texture> texture_;
};

/// Segments for a full circle of `radius` device pixels: smooth at any size, cheap when small.
int circleSegments(float radius);

}  // namespace korv
