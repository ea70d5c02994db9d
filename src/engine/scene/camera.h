// Camera: a scene's view onto its world. Scroll kept inside optional bounds, and a
// screen shake that offsets everything the camera draws.
#pragma once
#include <optional>

#include "engine/core/math.h"

namespace korv {

class Random;

class Camera {
 public:
  /// View size in logical px.
  void setSize(float w, float h);
  float width() const { return width_; }
  float height() const { return height_; }

  /// Keeps the view inside (x, y, w, h). On an axis where the bounds are smaller than the
  /// view, the bounds are centred in the view instead.
  void setBounds(float x, float y, float w, float h);
  void removeBounds() { hasBounds_ = false; }
  bool hasBounds() const { return hasBounds_; }

  /// Scrolls so that the world point (x, y) is at the centre of the view (within bounds).
  void centerOn(float x, float y);
  void setScroll(float x, float y);
  /// World point at the view's top-left, px.
  float scrollX() const { return scrollX_; }
  float scrollY() const { return scrollY_; }

  /// Shakes for `durationMs` with each frame's offset up to `intensity` × the view size on
  /// each axis. A shake asked for while one runs is ignored unless `force` is set.
  void shake(double durationMs, float intensity, bool force = false);
  bool isShaking() const { return shakeLeftMs_ > 0; }
  /// This frame's shake offset, whole px.
  Vec2 shakeOffset() const { return shakeOffset_; }

  /// Advances the shake and picks this frame's offset.
  void update(double deltaMs, Random& random);

  /// World → view: translate by -scroll × scroll factor, plus the shake offset (which applies
  /// to every scroll factor, view-fixed objects included).
  Affine viewTransform(float scrollFactorX = 1, float scrollFactorY = 1) const;

  /// Colour the view is cleared to before drawing; none = leave the clear colour alone.
  std::optional<Rgb> backgroundColor;

 private:
  void clampScroll();
  static float clampAxis(float scroll, float boundsPos, float boundsSize, float view);

  float width_ = 0, height_ = 0;
  float scrollX_ = 0, scrollY_ = 0;
  bool hasBounds_ = false;
  float boundsX_ = 0, boundsY_ = 0, boundsW_ = 0, boundsH_ = 0;
  double shakeLeftMs_ = 0;
  float shakeIntensity_ = 0;
  Vec2 shakeOffset_;
};

}  // namespace korv
