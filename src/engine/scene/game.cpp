// The frame loop and event dispatch.
#include "engine/scene/game.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/audio_engine.h"
#include "engine/display/container.h"
#include "engine/display/pointer_event.h"
#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/platform/gpu_canvas.h"
#include "engine/platform/platform.h"
#include "engine/render/render_queue.h"
#include "engine/scene/camera.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/textures.h"

namespace korv {

double sanitizeDelta(double rawMs, double typicalMs) {
  // Negative, non-finite or over-long deltas are replaced by the running typical delta.
  if (rawMs < 0 || rawMs > kMaxFrameDeltaMs || !std::isfinite(rawMs)) return typicalMs;
  return rawMs;
}

Game::Game(const GameConfig& config, Platform& platform, AudioEngine& audio, FontLibrary& fonts,
           Random& random)
    : config_(config), platform_(platform), audio_(audio), fonts_(fonts), random_(random) {
  scale_ = std::make_unique<ScaleManager>(platform);
  textures_ = std::make_unique<TextureManager>();
  input_ = std::make_unique<InputSystem>();
  // Rumble goes through platform_, whatever platform the game was built with.
  input_->gamepads.rumbleSender = [this](int id, float low, float high, int ms) {
    return platform_.rumble(id, low, high, ms);
  };
  scenes_ = std::make_unique<SceneManager>(*this);
  queue_ = std::make_unique<RenderQueue>();
  // Only scenes running at resize time get the new camera size.
  scale_->resizeSignal.connect([this](int w, int h) {
    for (Scene* s : scenes_->runningTopFirst()) s->camera().setSize(w, h);
  });
}

Game::~Game() = default;

Loader::LoadFn Game::audioLoader() {
  return [this](const std::string& key, const std::string& path) {
    return audioLoader_ && audioLoader_(key, path);
  };
}

bool Game::runFrame() {
  double now = platform_.nowMs();
  // The first frame has no previous time and assumes a 60 Hz frame.
  double raw = lastNow_ < 0 ? 1000.0 / 60 : now - lastNow_;
  lastNow_ = now;
  if (platform_.isMinimized()) {
    // Like a hidden page: nothing advances, and the time away is not a frame.
    pumpEvents();
    platform_.idle(50);
    // Time spent idling is not counted, so the next raw delta measures only from this point.
    lastNow_ = platform_.nowMs();  // the first frame back starts from here
    return !quit_;
  }
  double delta = sanitizeDelta(raw, typicalDelta_);
  // A moving average of sanitized deltas, e.g. typical 16.7 and delta 33.3 give 18.36; rejected
  // outliers never enter it.
  typicalDelta_ = typicalDelta_ * 0.9 + delta * 0.1;
  tick(delta);
  return !quit_;
}

void Game::tick(double deltaMs) {
  // preTick callbacks run before this tick's events are polled.
  for (auto& fn : preTick) fn(deltaMs);
  pumpEvents();
  timeMs_ += deltaMs;
  ++frameCount_;
  // While frozen, scene time still advances but scenes are not stepped; only pending scene changes
  // are applied.
  if (frozen && frozen())
    scenes_->applyPending();
  else
    scenes_->step(timeMs_, deltaMs);
  // Input's frame state is ended after the scenes have stepped, so they see this frame's input.
  input_->endFrame();
  audio_.update();
  for (auto& fn : postTick) fn(deltaMs);
  scenes_->sweep();
  if (config_.drawEveryTick) render();
}

void Game::pumpEvents() {
  std::vector<InputEvent> events;
  PlatformEvents pe;
  platform_.pollEvents(events, pe);
  // Quit only sets a flag; runFrame reports it to the caller.
  if (pe.quit) quit_ = true;
  if (pe.resized) scale_->refresh();
  // Focus loss becomes an input event appended after the polled ones.
  if (pe.focusLost) events.push_back(InputEvent::focusLost());
  for (const InputEvent& e : events) {
    input_->handle(e);
    using T = InputEvent::Type;
    // Moves are dispatched too, so the hand cursor follows the pointer, though no event is emitted
    // for them.
    if (e.type == T::PointerDown || e.type == T::PointerUp || e.type == T::PointerMove)
      dispatchPointer(static_cast<int>(e.type), e.pointer.x, e.pointer.y, e.pointer.button);
  }
}

namespace {

// Topmost interactive object under `p` in a list; `placed` gives each object's transform.
using Placement = std::function<Affine(GameObject*)>;

GameObject* hitTestList(DisplayList& list, const Placement& placed, Vec2 p) {
  auto& objs = list.sorted();
  // Objects are tried from the end of the sorted list; a container's children are tried before the
  // container, and hidden or inactive objects hide their children as well.
  for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
    GameObject* obj = *it;
    if (!obj->visible || !obj->active) continue;
    Affine world = placed(obj);
    if (auto* c = dynamic_cast<Container*>(obj)) {
      // A child's transform is its container's world transform times its local one.
      Placement inner = [&world](GameObject* child) { return world * child->localTransform(); };
      if (GameObject* hit = hitTestList(c->children(), inner, p)) return hit;
    }
    // The point is mapped into the object's local space before its own hit test.
    if (obj->interactive() && obj->hitTestLocal(world.inverted().apply(p))) return obj;
  }
  return nullptr;
}

}  // namespace

GameObject* Game::hitTest(float x, float y) {
  Placement fixed = [](GameObject* obj) { return obj->localTransform(); };
  // The overlay uses local transforms only and is still hit while frozen; scenes are not.
  if (GameObject* hit = hitTestList(overlay_, fixed, {x, y})) return hit;
  if (frozen && frozen()) return nullptr;
  for (Scene* s : scenes_->runningTopFirst()) {
    Placement placed = [s](GameObject* obj) {
      return s->camera().viewTransform(obj->scrollFactorX, obj->scrollFactorY) *
             obj->localTransform();
    };
    if (GameObject* hit = hitTestList(s->children(), placed, {x, y})) return hit;
  }
  return nullptr;
}

void Game::dispatchPointer(int kind, float x, float y, int button) {
  using T = InputEvent::Type;
  GameObject* hit = hitTest(x, y);
  // The cursor is updated on every pointer event, including misses.
  platform_.setHandCursor(hit && hit->handCursor());
  if (!hit) return;
  PointerEvent pe{x, y, button};
  if (kind == static_cast<int>(T::PointerDown))
    hit->emit("pointerdown", pe);
  else if (kind == static_cast<int>(T::PointerUp))
    hit->emit("pointerup", pe);
}

void Game::render() {
  float ratio = platform_.pixelRatio();
  // The device-pixel size is rounded and never below 1.
  int w = std::max(1, static_cast<int>(scale_->width() * ratio + 0.5f));
  int h = std::max(1, static_cast<int>(scale_->height() * ratio + 0.5f));
  queue_->begin(w, h, config_.backgroundColor);
  scenes_->render(*queue_, Affine::scale(ratio, ratio));
  overlay_.render(*queue_, Affine::scale(ratio, ratio), 1.0f);
  if (GpuCanvas* gpu = platform_.gpu()) {
    gpu->draw(*queue_);
    // The GPU path leaves frame_ unfilled; the flag tells frame() to read it back.
    frameOnGpu_ = true;
    return;
  }
  if (WindowRows rows = platform_.windowRows(w, h); rows.pixels) {
    // Each band goes to the window as soon as it is drawn, on the thread that drew it.
    queue_->flush(frame_, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        // Each window row starts `pitch` elements after the previous one, and only `w` pixels are
        // copied from each frame row.
        std::memcpy(rows.pixels + size_t(y) * size_t(rows.pitch), frame_.row(y),
                    size_t(w) * sizeof(uint32_t));
      }
    });
  } else {
    queue_->flush(frame_);
  }
  frameOnGpu_ = false;
  platform_.present(frame_);
}

const Image& Game::frame() {
  if (frameOnGpu_) {
    // If the read-back fails the flag stays set, so the next call tries again and this one returns
    // the old frame_.
    if (GpuCanvas* gpu = platform_.gpu(); gpu && gpu->read(frame_)) frameOnGpu_ = false;
  }
  return frame_;
}

}  // namespace korv
