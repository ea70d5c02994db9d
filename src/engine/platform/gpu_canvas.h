// GpuCanvas: the GPU drawing path. Draws the frame a RenderQueue recorded through SDL's own
// renderer (Direct3D 11 on Windows, OpenGL on Linux) into a target texture, then shows it in
// the window. The software renderer stays the reference for its pixels.
#pragma once
#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;

namespace korv {

class RenderQueue;
struct Image;

/// True for a device name that is a software rasteriser behind a GPU interface
/// (llvmpipe, softpipe, SwiftShader, the Microsoft basic render driver, ...).
bool isSoftwareRasteriser(std::string_view deviceName);

/// The name a Direct3D adapter goes by: marked "(software)" when its ids or flags say it has
/// no hardware of its own, whatever its description claims.
std::string d3dAdapterName(std::string_view description, unsigned vendorId, unsigned deviceId,
                           bool softwareFlag);

/// What the last drawn frame cost: calls into SDL and work done on the CPU.
struct GpuFrameStats {
  int geometryCalls = 0;  ///< SDL_RenderGeometry calls (batches)
  int meshFills = 0;      ///< fills and circles that went into the meshes
  int maskFills = 0;      ///< fills drawn through a coverage mask
  int maskUploads = 0;    ///< masks rasterised and uploaded (not in the cache)
  int imageUploads = 0;   ///< images uploaded (not in the cache)
  int atlasUploads = 0;   ///< circle sprites and stroke profiles added to the atlas
  bool backgroundReused = false;  ///< started from the static background texture
  /// CPU time of the calling thread inside the driver (SDL handing batches, uploads and the
  /// present to it), ms: work a GPU's driver does, not the game's recording and submitting.
  double driverMs = 0;
};

class GpuCanvas {
 public:
  /// An accelerated SDL renderer for `window`; nullptr and `error` when SDL has none.
  static std::unique_ptr<GpuCanvas> create(SDL_Window* window, std::string& error);
  /// The same in a hidden window of its own (headless runs); needs no display.
  static std::unique_ptr<GpuCanvas> createHidden(std::string& error);
  /// Whether SDL offers a renderer backed by real graphics hardware (tried on a hidden
  /// window of its own); `device` gets the device's name.
  static bool hardwareAvailable(std::string& device);
  ~GpuCanvas();
  GpuCanvas(const GpuCanvas&) = delete;
  GpuCanvas& operator=(const GpuCanvas&) = delete;

  /// The device behind the renderer, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  const std::string& deviceName() const;

  const GpuFrameStats& stats() const;
  /// Draws the recorded frame and presents it (unless the window is a hidden one of its own).
  void draw(RenderQueue& queue);
  /// Shows a plain 0xRRGGBB colour in the window (before the first frame).
  void fill(uint32_t rgb);
  /// Reads back the last drawn frame (opaque premultiplied ARGB); false on failure.
  bool read(Image& out);
  /// SDL lost the render targets' contents, or (`device`) every texture: rebuild them.
  void lost(bool device);

 private:
  struct Impl;
  explicit GpuCanvas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
