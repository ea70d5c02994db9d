// Internal: the mixer that runs on the audio thread, and the command queue that feeds it.
// The game thread hands over a whole frame of commands at once (a short mutex-guarded
// vector swap, never an allocation on the audio side); render() applies them in order at
// the start of a block, then mixes every voice with per-sample gain glides.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/audio_cache.h"

namespace korv {

class SoundInstance;
class Mp3Stream;

enum class MixOp : uint8_t { Play, Stop, Pause, Resume, SetVolume, Destroy, Mute };

struct MixCommand {
  MixOp op;
  SoundInstance* inst = nullptr;  // kept alive by the engine until the mixer releases it
  const AudioBuffer* buf = nullptr;
  Mp3Stream* stream = nullptr;  // Play of a streamed buffer: its decoder, owned by the mixer
  float volume = 0;
  uint32_t gen = 0;
  bool loop = false;
  bool oneShot = false;
  bool flag = false;  // Mute: on/off
};

class Mixer {
 public:
  static constexpr int kMaxVoices = 256;
  /// Frames a full 0 → 1 gain glide takes (6 ms).
  static constexpr int kRampFrames = 288;

  Mixer();
  ~Mixer();
  /// Game thread: queues `staged` after anything still pending, and clears it.
  void post(std::vector<MixCommand>& staged);
  /// Game thread: frees the decoders of streamed voices that have ended.
  void freeEndedStreams();
  /// Audio thread: applies queued commands, then writes `frames` stereo frames to `out`.
  /// With `out` null the voices move on by `frames` exactly as if mixed, but nothing is mixed.
  void render(float* out, int frames);
  /// Voices in use (attached or fading out), for tests and the benchmark.
  int activeVoices() const;

 private:
  enum class State : uint8_t { Free, Playing, Pausing, Paused, Stopping };
  struct Voice {
    SoundInstance* inst = nullptr;  // null once detached and fading out
    const AudioBuffer* buf = nullptr;
    Mp3Stream* stream = nullptr;  // set for a streamed buffer
    int64_t pos = 0;
    float gain = 0;
    float target = 0;
    float volume = 0;
    float pauseStep = 0;  // gain lost per frame while pausing
    int pauseLeft = 0;    // frames of the pause fade still to play
    State state = State::Free;
    bool loop = false;
    bool oneShot = false;
    uint32_t gen = 0;
    uint64_t seq = 0;
  };

  void apply(const MixCommand& c);
  void start(const MixCommand& c);
  Voice* voiceOf(SoundInstance* inst);
  Voice* allocate();
  void detach(Voice& v);
  void finish(Voice& v);
  void clear(Voice& v);
  void retire(Mp3Stream* stream);
  void limitOneShots();
  void mixVoice(Voice& v, float* out, int frames);
  int fadePause(Voice& v, const float* s, float* o, int seg);
  void master(float* out, int frames);

  std::mutex queueMutex_;
  std::vector<MixCommand> pending_;
  std::vector<MixCommand> processing_;
  std::array<Voice, kMaxVoices> voices_;
  std::mutex retiredMutex_;
  std::vector<Mp3Stream*> retired_;  // ended decoders, freed on the game thread
  uint64_t nextSeq_ = 1;
  float masterGain_ = 1;
  float masterTarget_ = 1;
};

}  // namespace korv
