// The two ends of a replay, both sitting between the game and its platform: the recorder
// passes the platform through and writes down what the game was told (frame times, events,
// view changes), the player tells the game what the recording says instead.
#pragma once
#include <functional>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/replay/replay.h"

namespace korv {

class Game;
class Random;

/// A state hash: one value per named field, the names fixed for a program version.
struct StateHash {
  std::vector<std::string> names;
  std::vector<uint32_t> values;
};

/// FNV-1a over the bytes of plain values; floats by their bits, so -0 and 0 differ.
class StateHasher {
 public:
  template <class T>
  StateHasher& add(const T& v) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
    return *this;
  }
  uint32_t value() const { return static_cast<uint32_t>(h_ ^ (h_ >> 32)); }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

/// The input system, view and random state a run starts from.
InputSnapshot saveInput(Game& game);
void restoreInput(Game& game, const InputSnapshot& snapshot);

/// Passes every call through to another platform; the two ends override what they watch.
class PlatformRelay : public Platform {
 public:
  explicit PlatformRelay(Platform& inner) : inner_(inner) {}
  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override {
    inner_.pollEvents(out, events);
  }
  int viewWidth() const override { return inner_.viewWidth(); }
  int viewHeight() const override { return inner_.viewHeight(); }
  bool isFullscreen() const override { return inner_.isFullscreen(); }
  float pixelRatio() const override { return inner_.pixelRatio(); }
  void present(const Image& frame) override { inner_.present(frame); }
  WindowRows windowRows(int width, int height) override { return inner_.windowRows(width, height); }
  GpuCanvas* gpu() override { return inner_.gpu(); }
  void setFullscreen(bool on) override { inner_.setFullscreen(on); }
  void setHandCursor(bool hand) override { inner_.setHandCursor(hand); }
  bool isMinimized() const override { return inner_.isMinimized(); }
  void idle(double ms) override { inner_.idle(ms); }
  double nowMs() const override { return inner_.nowMs(); }
  void resize(int w, int h) override { inner_.resize(w, h); }
  void inject(const InputEvent& e) override { inner_.inject(e); }
  bool rumble(int padId, float low, float high, int ms) override {
    return inner_.rumble(padId, low, high, ms);
  }

 protected:
  Platform& inner_;
};

class ReplayRecorder : public PlatformRelay {
 public:
  explicit ReplayRecorder(Platform& inner) : PlatformRelay(inner) {}

  /// Starts a recording inside the current frame (after its events were handled); `fields`
  /// are the names the hash function will give.
  void beginRun(Game& game, std::vector<std::string> fields);
  bool recording() const { return recording_; }
  /// Called before each tick with its delta, and after it with the state hash function,
  /// which is asked once per second of recorded time.
  void frameStart(double deltaMs);
  void frameEnd(const std::function<StateHash()>& hash);
  /// Ends the recording, with a last checkpoint when the last frame has none.
  Replay finish(const std::function<StateHash()>& hash);

  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override;
  int viewWidth() const override { return observe().width; }
  int viewHeight() const override { return observe().height; }
  bool isFullscreen() const override { return observe().fullscreen; }

 private:
  // Reads the view and notes a change in the frame being recorded.
  ViewState observe() const;

  bool recording_ = false;
  Replay replay_;
  mutable ReplayFrame open_;  ///< the frame being recorded
  mutable uint32_t queries_ = 0;
  mutable ViewState lastView_;
  double runMs_ = 0;
  long long lastSecond_ = 0;
};

class ReplayPlayer : public PlatformRelay {
 public:
  ReplayPlayer(Platform& inner, const Replay& replay) : PlatformRelay(inner), replay_(replay) {
    view_ = replay.header.view;
  }

  /// Restores the recorded start state; call where the recording began (the run's start).
  void beginRun(Game& game);
  /// The frame the next tick plays, 0-based; its events come with the next poll.
  void prepareFrame(size_t index);
  const Replay& replay() const { return replay_; }
  /// Past the recording, the game may hear the window again: `events` (what the viewer did not
  /// keep for itself) come with the next poll, and the view is the window's. Until the next
  /// prepareFrame.
  void feedLive(const std::vector<InputEvent>& events, const PlatformEvents& pe);

  void pollEvents(std::vector<InputEvent>& out, PlatformEvents& events) override;
  int viewWidth() const override { return observe().width; }
  int viewHeight() const override { return observe().height; }
  bool isFullscreen() const override { return observe().fullscreen; }
  // While the recording plays, its view changes say what came of a switch.
  void setFullscreen(bool on) override {
    if (live_) inner_.setFullscreen(on);
  }

 private:
  ViewState observe() const;

  const Replay& replay_;
  bool live_ = false;
  std::vector<InputEvent> liveEvents_;
  PlatformEvents livePlatform_;
  const ReplayFrame* frame_ = nullptr;
  bool polled_ = true;
  mutable uint32_t queries_ = 0;
  mutable size_t nextChange_ = 0;
  mutable ViewState view_;
};

}  // namespace korv
