// The frame's draw commands in device pixels, rasterised with antialiasing into an Image.
// Display objects append to it in draw order; flush() rasterises everything, split into
// horizontal bands that run on a worker pool, and is the only place pixels are touched.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace korv {

/// One recorded command as another backend reads it (see RenderQueue::consume).
struct DrawCommand {
  enum class Kind : uint8_t { Fill, Circle, Image };
  Kind kind = Kind::Fill;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  ///< device box it may touch, clip applied, exclusive
  bool clipped = false;                ///< a clip rectangle applies (clipX0.. below)
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  ///< device px, exclusive ends
  uint32_t color = 0;                                  ///< premultiplied ARGB (fills and circles)
  /// Fill: contour c runs from ends[c-1] (or `first`) to ends[c], indices into `points`.
  std::span<const Vec2> points;
  std::span<const uint32_t> ends;
  uint32_t first = 0;
  Vec2 centre;                   ///< circle centre, device px
  float outer = 0, inner = -1;   ///< circle radii, device px (inner < 0: a disc)
  const Image* image = nullptr;  ///< image draws: the image, its transform and alpha
  Affine m;
  float alpha = 1;
};

class RenderQueue {
 public:
  RenderQueue();
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  /// Starts a frame of width x height device pixels cleared to an opaque colour.
  void begin(int width, int height, Rgb clearColor);
  /// Starts a frame cleared to transparent (an offscreen layer, see LayerCache).
  void beginLayer(int width, int height);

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
  /// The image must stay alive and unchanged until flush() returns; the same image (by
  /// address and stamp) drawn the same way as the previous frame counts as unchanged.
  void drawImage(const Image& image, const Affine& m, float alpha);

  /// Limits the following commands to a device-pixel rectangle (until clearClip).
  void setClip(int x, int y, int w, int h);
  void clearClip();

  /// Rasterises every command of the frame into `target` (resized to the frame's size).
  /// `bandDone(y0, y1)`, when given, runs on the worker that finished rows [y0, y1) of
  /// `target`, while they are still in its cache (for copying them out); calls may overlap.
  void flush(Image& target, const std::function<void(int y0, int y1)>& bandDone = {});

  /// How many leading commands equal the previous drawn frame's (a static background).
  size_t unchangedPrefix() const;
  /// Hands the frame's commands from index `from` on to `draw` in order, in place of
  /// flush(); `unchanged` is what unchangedPrefix() returned for this frame.
  void consume(const std::function<void(const DrawCommand&)>& draw, size_t unchanged,
               size_t from = 0);
  /// The frame begin() started: size in device pixels and the opaque clear colour (ARGB).
  int width() const;
  int height() const;
  uint32_t clearColor() const;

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
