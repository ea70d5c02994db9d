// Windowed backend on SDL2: one resizable high-DPI window. Frames drawn on the CPU are copied
// straight into the window's surface (shared memory on X11) — no GPU upload — and paced to
// the display's refresh rate, since a surface has no vsync. On the GPU path the window
// belongs to the GpuCanvas instead, which presents with vsync.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/input/input_event.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/gpu_canvas.h"
#include "engine/platform/platform.h"
#include "engine/platform/win32_window.h"
#include "engine/platform/x11_window.h"

namespace korv {
namespace {

// SDL 2.26 takes the X11 and Wayland window class from the environment (else the executable's
// name); a class the user set stays.
void setAppId(const std::string& id) {
  SDL_SetHint(SDL_HINT_APP_NAME, id.c_str());
#ifndef _WIN32
  setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
#endif
}

// Without a display SDL may fall back to a driver that shows nothing; that is no window
// (unless that driver was asked for).
bool showsNothing(const std::string& driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return (driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
         !(asked && driver == asked);
}

std::string currentVideoDriver() {
  return SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
}

class SdlPlatform : public Platform {
 public:
  ~SdlPlatform() override {
    canvas_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (handCursor_) SDL_FreeCursor(handCursor_);
    if (arrowCursor_) SDL_FreeCursor(arrowCursor_);
    SDL_Quit();
  }

  bool open(const WindowSettings& s, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Windows: the window's size is in logical pixels and follows each monitor's scale.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    if (!s.appId.empty()) setAppId(s.appId);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot open a display: ") + SDL_GetError();
      return false;
    }
    std::string driver = currentVideoDriver();
    if (showsNothing(driver)) {
      error = "no display (SDL found only the '" + driver + "' video driver)";
      return false;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               s.width, s.height, flags);
    if (!window_) {
      error = std::string("cannot create the window: ") + SDL_GetError();
      return false;
    }
    x11::leavePlacementToTheSystem(window_);
    win32::leavePlacementToTheSystem(window_);
    x11::watchSizeChanges();
    if (!openCanvas(s.renderer)) {
      // X11 can take the frame straight through shared memory; SDL's default would route it
      // through a GL texture, which on a machine without a GPU costs more than drawing it.
      if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (!surface) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
      }
      // Paint the background before the first frame so no other colour ever shows.
      SDL_FillRect(surface, nullptr,
                   SDL_MapRGB(surface->format, (s.background >> 16) & 0xFF,
                              (s.background >> 8) & 0xFF, s.background & 0xFF));
    }
    SDL_ShowWindow(window_);
    if (canvas_) {
      canvas_->fill(s.background);
    } else {
      SDL_UpdateWindowSurface(window_);
    }
    SDL_RaiseWindow(window_);
    readSize();
    SDL_StartTextInput();
    handCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    arrowCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    initSdlInput();
    return true;
  }

  // The GPU path when chosen and available; false leaves the window to the software path.
  // Auto keeps the window's renderer only when it is on real graphics hardware.
  bool openCanvas(RendererChoice choice) {
    if (choice == RendererChoice::Cpu) return false;
    std::string error;
    canvas_ = GpuCanvas::create(window_, error);
    if (canvas_ && choice == RendererChoice::Auto &&
        isSoftwareRasteriser(canvas_->deviceName())) {
      std::fprintf(stderr, "korvanite: drawing on the CPU (no graphics hardware: %s)\n",
                   canvas_->deviceName().c_str());
      canvas_.reset();
      return false;
    }
    if (canvas_) {
      std::fprintf(stderr, "korvanite: drawing on the GPU (%s)\n", canvas_->deviceName().c_str());
    } else {
      std::fprintf(stderr, "korvanite: drawing on the CPU, %s\n", error.c_str());
    }
    return canvas_ != nullptr;
  }

  GpuCanvas* gpu() override { return canvas_.get(); }

  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) events.quit = true;
      if (canvas_ && (ev.type == SDL_RENDER_TARGETS_RESET || ev.type == SDL_RENDER_DEVICE_RESET))
        canvas_->lost(ev.type == SDL_RENDER_DEVICE_RESET);
      int w, h;
      if (x11::sizeChange(ev, window_, w, h) && (w != width_ || h != height_)) {
        width_ = w, height_ = h;
        events.resized = true;
      }
      if (ev.type == SDL_WINDOWEVENT) {
        auto we = ev.window.event;
        if (we == SDL_WINDOWEVENT_SIZE_CHANGED || we == SDL_WINDOWEVENT_RESIZED) {
          readSize();
          events.resized = true;
        }
        // Minimising counts as leaving, whether or not the window manager also says so.
        if (we == SDL_WINDOWEVENT_FOCUS_LOST || we == SDL_WINDOWEVENT_MINIMIZED)
          events.focusLost = true;
      }
      if (ev.type == SDL_AUDIODEVICEADDED || ev.type == SDL_AUDIODEVICEREMOVED)
        events.audioDeviceChanged = true;
      translateSdlEvent(&ev, out);
    }
  }

  int viewWidth() const override { return width_; }
  int viewHeight() const override { return height_; }

  // The window's real size: SDL's own figure is what it asked for, which on X11 a window
  // manager may never carry out (fullscreen without one).
  void readSize() {
    if (!x11::realSize(window_, width_, height_)) SDL_GetWindowSize(window_, &width_, &height_);
  }
  float pixelRatio() const override {
    int w, h, dw, dh;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &dw, &dh);
    return w > 0 ? static_cast<float>(dw) / w : 1.0f;
  }

  WindowRows windowRows(int width, int height) override {
    SDL_Surface* surface = canvas_ ? nullptr : SDL_GetWindowSurface(window_);
    if (!surface || surface->w != width || surface->h != height || !sameLayout(surface)) return {};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {};
    rowsOf_ = surface;
    return {static_cast<uint8_t*>(surface->pixels), surface->pitch};
  }

  // 32-bit pixels with the frame's byte layout (the frame is opaque, so X8 counts too).
  static bool sameLayout(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_RGB888 ||
           surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  }

  void present(const Image& frame) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // re-made by SDL after a resize
    if (rowsOf_) {  // the frame was drawn straight into the window's rows
      if (SDL_MUSTLOCK(rowsOf_)) SDL_UnlockSurface(rowsOf_);
      bool filled = rowsOf_ == surface && frame.width == surface->w && frame.height == surface->h;
      rowsOf_ = nullptr;
      if (filled) {
        SDL_UpdateWindowSurface(window_);
        pace();
        return;
      }
    }
    if (!surface || frame.width == 0) return;
    if (sameLayout(surface)) {
      // Same byte layout: copy rows (the frame is opaque).
      int rows = std::min(surface->h, frame.height);
      size_t bytes = size_t(std::min(surface->w, frame.width)) * 4;
      SDL_LockSurface(surface);
      for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch,
                    frame.row(y), bytes);
      SDL_UnlockSurface(surface);
    } else if (SDL_Surface* wrapped = SDL_CreateRGBSurfaceWithFormatFrom(
                   const_cast<uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32,
                   frame.width * 4, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_BlitSurface(wrapped, nullptr, surface, nullptr);
      SDL_FreeSurface(wrapped);
    }
    SDL_UpdateWindowSurface(window_);
    pace();
  }

  // Keeps to the display's refresh rate (a window surface has no vsync); SDL's vsync hint set
  // to 0 turns pacing off, for benchmarks.
  void pace() {
    if (const char* v = SDL_GetHint(SDL_HINT_RENDER_VSYNC); v && std::strcmp(v, "0") == 0) return;
    SDL_DisplayMode mode;
    int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0
                 ? mode.refresh_rate
                 : 60;
    double frameMs = 1000.0 / hz, now = nowMs();
    double wait = lastPresent_ + frameMs - now;
    if (wait > 1) SDL_Delay(static_cast<Uint32>(wait));
    lastPresent_ = wait > 0 ? lastPresent_ + frameMs : nowMs();
  }

  void setFullscreen(bool on) override {
    // Borderless desktop fullscreen on the window's own monitor.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    readSize();  // where the window system carries the switch out later, an event follows
  }
  bool isFullscreen() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }
  void setHandCursor(bool hand) override {
    if (hand == hand_) return;
    hand_ = hand;
    SDL_SetCursor(hand ? handCursor_ : arrowCursor_);
  }
  bool isMinimized() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
  }
  void idle(double ms) override { SDL_Delay(static_cast<Uint32>(ms)); }
  bool rumble(int padId, float low, float high, int ms) override {
    return rumbleSdlPad(padId, low, high, ms);
  }
  double nowMs() const override {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

 private:
  SDL_Window* window_ = nullptr;
  std::unique_ptr<GpuCanvas> canvas_;
  SDL_Cursor *handCursor_ = nullptr, *arrowCursor_ = nullptr;
  double lastPresent_ = 0;
  SDL_Surface* rowsOf_ = nullptr;  // the surface whose rows windowRows() handed out
  int width_ = 0, height_ = 0;     // logical px, as the window system has them
  bool hand_ = false;
};

}  // namespace

std::optional<bool> probeGraphicsHardware(std::string& device) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::nullopt;
  std::optional<bool> gpu;
  if (!showsNothing(currentVideoDriver())) gpu = GpuCanvas::hardwareAvailable(device);
  SDL_Quit();
  return gpu;
}

std::unique_ptr<Platform> createSdlPlatform(const WindowSettings& settings, std::string& error) {
  auto p = std::make_unique<SdlPlatform>();
  if (!p->open(settings, error)) return nullptr;
  return p;
}

}  // namespace korv
