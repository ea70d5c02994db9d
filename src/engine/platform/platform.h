// Platform: the one narrow interface between the engine and the machine — a window that
// shows frames and produces events, or nothing at all for headless runs. One backend per file.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace korv {

struct InputEvent;
class GpuCanvas;

/// Which path draws the frames: Auto takes the GPU when the renderer SDL opens on the window
/// is on real graphics hardware (else the CPU); Cpu and Gpu force one (a forced GPU that
/// cannot start warns and draws on the CPU).
enum class RendererChoice { Auto, Cpu, Gpu };

/// Window-level happenings of one poll.
struct PlatformEvents {
  bool quit = false;
  bool resized = false;
  bool focusLost = false;
  bool audioDeviceChanged = false;
};

struct WindowSettings {
  std::string title = "Korvanite";
  /// The application's id: the window's class (WM_CLASS, Wayland app id) that desktop entries
  /// match, and the name sound servers show.
  std::string appId;
  int width = 1280, height = 720;  ///< inner size in logical px
  uint32_t background = 0x03050A;
  RendererChoice renderer = RendererChoice::Auto;
};

/// Where the window keeps its pixels, for drawing a frame's rows straight into them.
struct WindowRows {
  uint8_t* pixels = nullptr;  ///< first row of 0xAARRGGBB words; nullptr: present() copies
  int pitch = 0;              ///< bytes from one row to the next
};

class Platform {
 public:
  virtual ~Platform() = default;
  /// Appends input events since the last poll.
  virtual void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) = 0;
  /// View size in logical px.
  virtual int viewWidth() const = 0;
  virtual int viewHeight() const = 0;
  /// Device pixels per logical px (2 on a high-DPI screen).
  virtual float pixelRatio() const { return 1; }
  virtual void present(const Image& frame) {}
  /// The window's own rows for a frame of width x height device pixels, for the caller to fill
  /// with the frame as it is drawn; the next present() then copies nothing. Empty when the
  /// frame has to go through present() (another pixel layout or size, the GPU path).
  virtual WindowRows windowRows(int width, int height) { return {}; }
  /// The GPU drawing path when frames go through it (nullptr: frames are present()ed images).
  virtual GpuCanvas* gpu() { return nullptr; }
  virtual void setFullscreen(bool on) = 0;
  virtual bool isFullscreen() const = 0;
  virtual void setHandCursor(bool hand) {}
  /// A minimised window does not advance the game.
  virtual bool isMinimized() const { return false; }
  /// Waits while nothing is drawn (a minimised window), so the loop does not spin.
  virtual void idle(double ms) {}
  /// Monotonic clock, ms.
  virtual double nowMs() const = 0;
  /// Headless only: sets the view size as a window resize would.
  virtual void resize(int w, int h) {}
  /// Headless only: queues an event for the next poll, as if the user made it.
  virtual void inject(const InputEvent& e) {}
  /// Runs the pad's rumble motors (low and high frequency, 0..1) for `ms`; false when the
  /// pad has none or is gone.
  virtual bool rumble(int padId, float low, float high, int ms) { return false; }
};

/// Opens the window; on failure returns nullptr and sets `error`.
std::unique_ptr<Platform> createSdlPlatform(const WindowSettings& settings, std::string& error);
/// Whether the display's renderer is on real graphics hardware, tried on a hidden window of
/// its own (`device` gets the device's name); nullopt when there is no display. Loads the
/// graphics driver into the process: the game runs it in a short-lived child process.
std::optional<bool> probeGraphicsHardware(std::string& device);
/// No window: a fixed view size and a clock that only the caller advances. With
/// RendererChoice::Gpu frames are drawn through the GPU path in a hidden window (falling
/// back to the software path, with a warning, when there is none).
std::unique_ptr<Platform> createHeadlessPlatform(int width, int height,
                                                 RendererChoice renderer = RendererChoice::Cpu);

}  // namespace korv
