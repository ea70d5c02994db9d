// Camera scroll clamping and shake.
#include "engine/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"

namespace korv {

void Camera::setSize(float w, float h) {
  // Negative sizes become 0.
  width_ = std::max(0.0f, w);
  height_ = std::max(0.0f, h);
  clampScroll();
}

void Camera::setBounds(float x, float y, float w, float h) {
  hasBounds_ = true;
  boundsX_ = x, boundsY_ = y, boundsW_ = std::max(0.0f, w), boundsH_ = std::max(0.0f, h);
  // New bounds clamp the current scroll at once.
  clampScroll();
}

void Camera::centerOn(float x, float y) {
  setScroll(x - width_ / 2, y - height_ / 2);
}

void Camera::setScroll(float x, float y) {
  scrollX_ = x;
  scrollY_ = y;
  clampScroll();
}

float Camera::clampAxis(float scroll, float boundsPos, float boundsSize, float view) {
  // Bounds smaller than the view ignore the scroll: bounds at 0 with size 200 in a 300 view give
  // scroll -50, centring them.
  if (boundsSize <= view) return boundsPos - (view - boundsSize) / 2;
  // Otherwise the scroll stays between the bounds' start and end minus the view, e.g. bounds
  // 0..1000 with view 300 allow 0..700.
  return std::clamp(scroll, boundsPos, boundsPos + boundsSize - view);
}

void Camera::clampScroll() {
  if (!hasBounds_) return;
  scrollX_ = clampAxis(scrollX_, boundsX_, boundsW_, width_);
  scrollY_ = clampAxis(scrollY_, boundsY_, boundsH_, height_);
}

void Camera::shake(double durationMs, float intensity, bool force) {
  if (isShaking() && !force) return;
  // A non-positive duration is ignored even with `force`, leaving any running shake as it is.
  if (durationMs <= 0) return;
  shakeLeftMs_ = durationMs;
  shakeIntensity_ = intensity;
  shakeOffset_ = {};
}

void Camera::update(double deltaMs, Random& random) {
  if (!isShaking()) return;
  shakeLeftMs_ -= deltaMs;
  // The offset is cleared in the update that uses up the time, so the last shaking frame draws
  // unshaken.
  if (shakeLeftMs_ <= 0) {
    shakeLeftMs_ = 0;
    shakeOffset_ = {};
    return;
  }
  float ax = shakeIntensity_ * width_, ay = shakeIntensity_ * height_;
  // Two random draws per shaking frame, e.g. intensity 0.01 on an 800 px wide view gives up to ±8
  // px, rounded to whole pixels.
  shakeOffset_.x = std::round(static_cast<float>(random.between(-ax, ax)));
  shakeOffset_.y = std::round(static_cast<float>(random.between(-ay, ay)));
}

Affine Camera::viewTransform(float scrollFactorX, float scrollFactorY) const {
  // The shake is added after the scroll factor is applied, so it moves objects with scroll factor
  // 0 as well.
  return Affine::translate(-scrollX_ * scrollFactorX + shakeOffset_.x,
                           -scrollY_ * scrollFactorY + shakeOffset_.y);
}

}  // namespace korv
