// Headless backend: no window, no device. The view size changes only through resize(), the
// clock only through the frames the runner steps, and present() does nothing. Frames may
// go through the GPU path in a hidden window.
#include <cstdio>

#include "engine/input/input_event.h"
#include "engine/platform/gpu_canvas.h"
#include "engine/platform/platform.h"

namespace korv {
namespace {

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform(int w, int h, std::unique_ptr<GpuCanvas> canvas)
      : width_(w), height_(h), canvas_(std::move(canvas)) {}
  GpuCanvas* gpu() override { return canvas_.get(); }
  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override {
    events.resized = resized_;
    resized_ = false;
    out.insert(out.end(), queued_.begin(), queued_.end());
    queued_.clear();
  }
  void inject(const InputEvent& e) override { queued_.push_back(e); }
  int viewWidth() const override { return fullscreen_ ? screenW_ : width_; }
  int viewHeight() const override { return fullscreen_ ? screenH_ : height_; }
  void setFullscreen(bool on) override { fullscreen_ = on, resized_ = true; }
  bool isFullscreen() const override { return fullscreen_; }
  double nowMs() const override { return 0; }
  void resize(int w, int h) override {
    if (fullscreen_) fullscreen_ = false;
    width_ = w, height_ = h, resized_ = true;
  }

 private:
  int width_, height_;
  // A headless "monitor" for fullscreen: 1920 x 1080.
  int screenW_ = 1920, screenH_ = 1080;
  bool fullscreen_ = false, resized_ = false;
  std::vector<InputEvent> queued_;
  std::unique_ptr<GpuCanvas> canvas_;
};

}  // namespace

std::unique_ptr<Platform> createHeadlessPlatform(int width, int height, RendererChoice renderer) {
  std::unique_ptr<GpuCanvas> canvas;
  if (renderer == RendererChoice::Gpu) {
    std::string error;
    canvas = GpuCanvas::createHidden(error);
    if (canvas)
      std::fprintf(stderr, "korvanite: drawing on the GPU (%s)\n", canvas->deviceName().c_str());
    else
      std::fprintf(stderr, "korvanite: drawing on the CPU, %s\n", error.c_str());
  }
  return std::make_unique<HeadlessPlatform>(width, height, std::move(canvas));
}

}  // namespace korv
