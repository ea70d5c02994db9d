// The frame's draw commands in device pixels, rasterised with antialiasing into an Image.
// Display objects append to it in draw order; flush() rasterises everything, split into
// horizontal bands that run on a worker pool, and is the only place pixels are touched.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace korv {

class RenderQueue {
 public:
  RenderQueue();
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  /// Starts a frame of width x height device pixels cleared to an opaque colour.
  void begin(int width, int height, Rgb clearColor);

  /// Fills one shape made of closed contours (non-zero winding, overlaps count once).
  /// `points` are already in device pixels; `contourEnds[i]` is one past the last point of
  /// contour i. Data is copied, so the spans need not outlive the call.
  void fillPolygons(std::span<const Vec2> points, std::span<const uint32_t> contourEnds, Rgb color,
                    float alpha);

  /// Same, transforming each point by `m` on the way in (saves the caller a copy).
  void fillPolygons(std::span<const Vec2> points, std::span<const uint32_t> contourEnds,
                    const Affine& m, Rgb color, float alpha);

  /// Fills a disc of `radius` device pixels around `centre`, antialiased analytically.
  void fillCircle(Vec2 centre, float radius, Rgb color, float alpha);

  /// Fills the ring between `innerRadius` and `outerRadius` (device pixels) around `centre`;
  /// innerRadius <= 0 gives a disc.
  void fillRing(Vec2 centre, float outerRadius, float innerRadius, Rgb color, float alpha);

  /// Draws an image whose pixel (0,0) maps through `m` to device space, bilinear filtered.
  /// The image must stay alive and unchanged until flush() returns.
  void drawImage(const Image& image, const Affine& m, float alpha);

  /// Limits the following commands to a device-pixel rectangle (until clearClip).
  void setClip(int x, int y, int w, int h);
  void clearClip();

  /// Rasterises every command of the frame into `target` (resized to the frame's size).
  void flush(Image& target);

  /// Number of worker threads used by flush (1 = only the calling thread).
  int threadCount() const;

  /// Replaces the worker pool with `threads` threads (<= 0: one per hardware thread).
  void setThreadCount(int threads);
  /// Rows per band handed to a worker (<= 0: the default). Results do not depend on it.
  void setBandHeight(int rows);
  /// Items recorded since begin() (fills and image draws that survived clipping).
  size_t itemCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
