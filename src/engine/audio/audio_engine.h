// The sound system's game-facing side: one-shot effects, sound instances (looping beds,
// held effects), global mute, and the backend choice (real device or headless recorder).
// All calls are made on the game thread; mixing runs on the device's audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_cache.h"

namespace korv {

struct AudioCore;
class Mixer;

/// A playing or playable sound, owned by the engine and shared with the game.
/// State changes reach the mixer at the next AudioEngine::update() (or advance()), all
/// commands of one frame together and in order.
class SoundInstance {
 public:
  SoundInstance(const SoundInstance&) = delete;
  SoundInstance& operator=(const SoundInstance&) = delete;

  const std::string& key() const { return key_; }
  bool loop() const { return loop_; }
  /// Starts from the first frame (restarts when already sounding).
  void play();
  void stop();
  void pause();
  void resume();
  /// Linear gain, >= 0. The mixer glides to it over a few ms, so changes never click.
  void setVolume(float volume);
  float volume() const { return volume_; }
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  /// Called on the game thread (from update()) when a non-looping play reaches its end.
  void onComplete(std::function<void()> fn) { onComplete_ = std::move(fn); }
  /// Playback position in frames at kMixRate, as of the last mixed block.
  int64_t position() const { return position_.load(std::memory_order_relaxed); }

 private:
  friend class AudioEngine;
  friend class Mixer;
  SoundInstance(AudioCore* core, std::string key, bool loop, float volume, bool oneShot)
      : core_(core), key_(std::move(key)), loop_(loop), oneShot_(oneShot), volume_(volume) {}

  // Game thread.
  AudioCore* core_;
  std::string key_;
  bool loop_;
  bool oneShot_;
  float volume_;
  bool playing_ = false;
  bool paused_ = false;
  uint32_t gen_ = 0;  // bumped by every play(), so a stale end report is ignored
  std::function<void()> onComplete_;
  // Written by the mixer, read by the game thread.
  std::atomic<int64_t> position_{0};
  std::atomic<uint32_t> endedGen_{0};  // gen_ of the play that reached its end
  std::atomic<bool> released_{false};  // the mixer dropped every reference to this instance
  // Mixer thread only.
  int slot_ = -1;
};

/// One sounding instance, for the state dump.
struct VoiceInfo {
  std::string key;
  float volume = 0;  ///< linear gain the instance asks for
  bool loop = false;
  bool paused = false;
  int64_t position = 0;  ///< frames at kMixRate into the sound
};

/// A one-shot that was started, as the state dump lists it.
struct PlayedSound {
  std::string key;
  float volume = 0;
};

class AudioEngine {
 public:
  /// Plays on the default output device, following it when it is replaced or unplugged.
  /// Without any device it runs silently and keeps retrying.
  static std::unique_ptr<AudioEngine> createDevice();
  /// No device: the mixer moves only through advance(), and its output is recorded.
  static std::unique_ptr<AudioEngine> createHeadless();
  ~AudioEngine();

  AudioCache& cache();

  /// Fire-and-forget effect. Nothing happens for a key that is not loaded. At most
  /// kMaxOneShots sound at once; the oldest gives way.
  void play(const std::string& key, float volume = 1.0f);
  /// A new stopped instance; a missing key gives an instance that plays silence.
  std::shared_ptr<SoundInstance> add(const std::string& key, bool loop = false,
                                     float volume = 1.0f);
  /// Live instances of `key` (one-shots included), oldest first.
  std::vector<std::shared_ptr<SoundInstance>> getAll(const std::string& key) const;

  /// Muted output is silence, but every voice keeps advancing.
  void setMute(bool muted);
  bool muted() const;
  /// A native program never needs a user gesture to start audio.
  bool locked() const { return false; }
  const char* contextState() const { return "running"; }
  void resume() {}

  /// Once per frame on the game thread: hands the frame's commands to the mixer, runs
  /// completion callbacks, releases finished instances, watches the output device.
  void update();
  /// Instances that are playing or paused.
  std::vector<VoiceInfo> voices() const;

  // Headless backend only (no-ops on a device).
  bool headless() const;
  /// Mixes exactly the frames of the accumulated time, carrying the fraction.
  void advance(double ms);
  /// Recording is on from the start.
  void setRecording(bool on);
  /// Everything mixed so far: interleaved stereo float at kMixRate.
  const std::vector<float>& recording() const;
  /// Saves the recording as a 16-bit stereo WAV.
  bool writeWav(const std::string& path) const;

  static constexpr int kMaxOneShots = 64;

  /// One-shots started since the last call (the most recent 256 at most).
  std::vector<PlayedSound> takePlayed() { return std::exchange(played_, {}); }

 private:
  explicit AudioEngine(bool headless);
  void sweep();
  std::unique_ptr<AudioCore> core_;
  std::vector<PlayedSound> played_;
};

}  // namespace korv
