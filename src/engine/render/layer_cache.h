// LayerCache: a ShapeRecorder's shapes rasterised once into an image ("cache as bitmap") and
// drawn each frame as that one image. A layer that only moves then costs one image draw
// instead of re-rasterising every shape, and the GPU path keeps it as one texture.
// The cache is built at the translation's fractional phase of the frame that built it and is
// drawn moved by whole device pixels from there, so its pixels stay those of the shapes
// rasterised directly at the snapped position (no resampling blur). Changing the transform's
// scale or rotation, or the recorded shapes, rebuilds it.
#pragma once
#include <cstddef>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace korv {

class RenderQueue;
class ShapeRecorder;

class LayerCache {
 public:
  /// Largest cached image, in device pixels; a larger layer is drawn shape by shape.
  static constexpr size_t kMaxPixels = size_t(1) << 26;

  /// Forgets the image: the next submit rebuilds it.
  void invalidate() { valid_ = false; }

  /// Draws `rec`'s shapes through `world` (local space to device px) with `alpha` applied to
  /// the layer as a whole (overlapping shapes composite first, then fade together).
  void submit(ShapeRecorder& rec, RenderQueue& queue, const Affine& world, float alpha);

  /// The cached image (empty before the first submit), for tests and stats.
  const Image& image() const { return image_; }
  /// Times the image was rasterised.
  size_t builds() const { return builds_; }

 private:
  bool build(ShapeRecorder& rec, const Affine& world);

  bool valid_ = false;
  bool direct_ = false;      // too large or empty: submitted shape by shape
  size_t commands_ = 0;      // recorded shapes when built
  Affine built_;             // the world transform it was built for
  int originX_ = 0, originY_ = 0;  // device px of image pixel (0,0) at the built transform
  Image image_;
  size_t builds_ = 0;
};

/// An image drawn at a fractional device translation, resampled once per sub-pixel phase:
/// while an image keeps its content and phase from one draw to the next, its bilinear result is
/// kept as an image and drawn at whole pixels, with the same per-pixel arithmetic as a direct
/// draw. Other draws (moving phase, changing content, scaled or rotated) go straight through.
class ShiftedImage {
 public:
  /// Draws `image` mapped by `m` with `alpha`, as RenderQueue::drawImage does. `image` must
  /// outlive the frame, as there.
  void draw(RenderQueue& queue, const Image& image, const Affine& m, float alpha);

  /// Times the resampled image was built.
  size_t builds() const { return builds_; }

 private:
  Image shifted_;
  uint64_t source_ = 0;  // stamp of the image the phase below was seen with
  float phaseX_ = -1, phaseY_ = -1;
  bool ready_ = false;  // shifted_ holds source_ at that phase
  size_t builds_ = 0;
};

}  // namespace korv
