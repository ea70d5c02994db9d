// Game: the running program's engine — platform, scenes, input, sound, fonts, textures —
// and the frame loop: poll events, advance the running scenes, draw and present.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/display/container.h"
#include "engine/render/image.h"
#include "engine/scene/loader.h"

namespace korv {

class Platform;
class SceneManager;
class ScaleManager;
class TextureManager;
class InputSystem;
class AudioEngine;
class FontLibrary;
class Random;
class RenderQueue;
class GameObject;

/// Replaces a pathological frame delta. Negative deltas and stalls longer than
/// `kMaxFrameDeltaMs` (a debugger, a modal dialog, a suspended laptop) count as one
/// ordinary frame of the recent average, so a stall never jumps the game forward.
constexpr double kMaxFrameDeltaMs = 250.0;
double sanitizeDelta(double rawMs, double typicalMs);

struct GameConfig {
  Rgb backgroundColor = 0x000000;
  /// Files load one per frame, waiting for each (headless runs stay frame-exact).
  bool lockstepLoading = false;
  /// Draws at the end of every tick; headless runs draw only when asked (render()).
  bool drawEveryTick = true;
};

class Game {
 public:
  Game(const GameConfig& config, Platform& platform, AudioEngine& audio, FontLibrary& fonts,
       Random& random);
  ~Game();

  SceneManager& scenes() { return *scenes_; }
  ScaleManager& scale() { return *scale_; }
  TextureManager& textures() { return *textures_; }
  InputSystem& input() { return *input_; }
  AudioEngine& sound() { return audio_; }
  FontLibrary& fonts() { return fonts_; }
  Random& random() { return random_; }
  Platform& platform() { return platform_; }
  const GameConfig& config() const { return config_; }

  /// Loads an audio file into the sound cache; runs on a loader thread.
  void setAudioLoader(Loader::LoadFn fn) { audioLoader_ = std::move(fn); }
  Loader::LoadFn audioLoader();

  /// One frame in a window: measures the delta on the monotonic clock, then runs it.
  /// Returns false once the window was closed.
  bool runFrame();
  /// One frame of exactly `deltaMs` (already sanitised): events, scenes, draw.
  void tick(double deltaMs);
  /// Polls the platform and dispatches its events (part of tick; public for tests).
  void pumpEvents();
  /// Draws the running scenes into the frame image and presents it.
  void render();

  /// The last drawn frame (read back from the GPU when it drew it).
  const Image& frame();
  double timeMs() const { return timeMs_; }
  uint64_t frameCount() const { return frameCount_; }
  bool quitRequested() const { return quit_; }
  void requestQuit() { quit_ = true; }

  /// Drawn above every scene, fixed to the view (dialogs, labels).
  DisplayList& overlay() { return overlay_; }
  /// While it returns true the scenes do not advance (a modal dialog is open); events still
  /// reach the overlay and frames are still drawn.
  std::function<bool()> frozen;

  /// Called at the start of every tick with its delta, before the events (replay recording).
  std::vector<std::function<void(double deltaMs)>> preTick;
  /// Called after every tick (the runner's hook, the mute label, ...).
  std::vector<std::function<void(double deltaMs)>> postTick;

 private:
  void dispatchPointer(int kind, float x, float y, int button);
  void updateCursor(float x, float y);
  GameObject* hitTest(float x, float y);

  GameConfig config_;
  Platform& platform_;
  AudioEngine& audio_;
  FontLibrary& fonts_;
  Random& random_;
  std::unique_ptr<ScaleManager> scale_;
  std::unique_ptr<TextureManager> textures_;
  std::unique_ptr<InputSystem> input_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<RenderQueue> queue_;
  Loader::LoadFn audioLoader_;
  DisplayList overlay_;
  Image frame_;
  bool frameOnGpu_ = false;  // the last frame is on the GPU, not yet in frame_
  double timeMs_ = 0, lastNow_ = -1, typicalDelta_ = 1000.0 / 60;
  uint64_t frameCount_ = 0;
  bool quit_ = false;
};

}  // namespace korv
