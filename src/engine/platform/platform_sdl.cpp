// Windowed backend on SDL2: one resizable high-DPI window; frames are uploaded to a streaming
// texture at the drawable's full resolution and presented with vsync.
#include <SDL.h>

#include <cstdio>

#include "engine/input/input_event.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/platform.h"

namespace korv {
namespace {

class SdlPlatform : public Platform {
 public:
  ~SdlPlatform() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (handCursor_) SDL_FreeCursor(handCursor_);
    if (arrowCursor_) SDL_FreeCursor(arrowCursor_);
    SDL_Quit();
  }

  bool open(const WindowSettings& s, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
      error = std::string("cannot open a display: ") + SDL_GetError();
      return false;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               s.width, s.height, flags);
    if (!window_) {
      error = std::string("cannot create the window: ") + SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      error = std::string("cannot create a renderer: ") + SDL_GetError();
      return false;
    }
    // Paint the background before the first frame so no other colour ever shows.
    SDL_SetRenderDrawColor(renderer_, (s.background >> 16) & 0xFF, (s.background >> 8) & 0xFF,
                           s.background & 0xFF, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    SDL_StartTextInput();
    handCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    arrowCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    initSdlInput();
    return true;
  }

  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) events.quit = true;
      if (ev.type == SDL_WINDOWEVENT) {
        auto we = ev.window.event;
        if (we == SDL_WINDOWEVENT_SIZE_CHANGED || we == SDL_WINDOWEVENT_RESIZED)
          events.resized = true;
        if (we == SDL_WINDOWEVENT_FOCUS_LOST) events.focusLost = true;
      }
      if (ev.type == SDL_AUDIODEVICEADDED || ev.type == SDL_AUDIODEVICEREMOVED)
        events.audioDeviceChanged = true;
      translateSdlEvent(&ev, out);
    }
  }

  int viewWidth() const override {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
  }
  int viewHeight() const override {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
  }
  float pixelRatio() const override {
    int w, h, dw, dh;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetRendererOutputSize(renderer_, &dw, &dh);
    return w > 0 ? static_cast<float>(dw) / w : 1.0f;
  }

  void present(const Image& frame) override {
    if (frame.width == 0) return;
    if (!texture_ || texW_ != frame.width || texH_ != frame.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
      texW_ = frame.width, texH_ = frame.height;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * 4);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void setFullscreen(bool on) override {
    // Borderless desktop fullscreen on the window's own monitor.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
  double nowMs() const override {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Cursor *handCursor_ = nullptr, *arrowCursor_ = nullptr;
  int texW_ = 0, texH_ = 0;
  bool hand_ = false;
};

}  // namespace

std::unique_ptr<Platform> createSdlPlatform(const WindowSettings& settings, std::string& error) {
  auto p = std::make_unique<SdlPlatform>();
  if (!p->open(settings, error)) return nullptr;
  return p;
}

}  // namespace korv
