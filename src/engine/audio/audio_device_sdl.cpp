// SDL backend: float32 stereo at kMixRate on the default output device. A lost device is
// reopened on the default one; with no device at all the mixer keeps time silently and the
// device is retried every few seconds.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDeviceFrames = 1024;
// Retries back off from 3 s to a minute: each failed open costs the frame a few ms and the
// system's audio library may log every attempt.
constexpr auto kRetryInterval = std::chrono::seconds(3);
constexpr auto kMaxRetryInterval = std::chrono::seconds(60);
// Longest stretch the silent fallback mixes in one go (a stalled frame must not cost seconds).
constexpr double kMaxSilentMs = 250;

class SdlAudioDevice : public AudioDevice {
 public:
  explicit SdlAudioDevice(Mixer& mixer) : mixer_(mixer), scratch_(kDeviceFrames * 2) {
    lastTick_ = Clock::now();
    tryOpen();
  }

  ~SdlAudioDevice() override {
    close();
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void update() override {
    auto now = Clock::now();
    double elapsedMs = std::chrono::duration<double, std::milli>(now - lastTick_).count();
    lastTick_ = now;
    if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
      std::fprintf(stderr, "[audio] output device lost; reopening the default device\n");
      close();
      nextTry_ = now;  // replaced or unplugged: look for the new default at once
    }
    if (device_ == 0 && now >= nextTry_) tryOpen();
    if (device_ == 0) keepTime(elapsedMs);
  }

 private:
  static void callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    self->mixer_.render(reinterpret_cast<float*>(stream), len / int(sizeof(float) * 2));
  }

  void tryOpen() {
    nextTry_ = Clock::now() + retryInterval_;
    if (!subsystemUp_) subsystemUp_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (subsystemUp_) {
      SDL_AudioSpec want{};
      want.freq = kMixRate;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = kDeviceFrames;
      want.callback = &SdlAudioDevice::callback;
      want.userdata = this;
      SDL_AudioSpec have{};
      // No allowed changes: SDL converts whatever the hardware wants from our format.
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (device_ == 0) {
      if (!warned_)
        std::fprintf(stderr, "[audio] no output device (%s); running silent, will retry\n",
                     SDL_GetError());
      warned_ = true;
      retryInterval_ = std::min<Clock::duration>(retryInterval_ * 2, kMaxRetryInterval);
      return;
    }
    warned_ = false;
    retryInterval_ = kRetryInterval;
    SDL_PauseAudioDevice(device_, 0);
  }

  void close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // joins the audio thread
    device_ = 0;
  }

  // Without a device nobody pulls the mixer: advance it by wall time so voices still end
  // and completion callbacks still fire.
  void keepTime(double ms) {
    carry_ += std::min(ms, kMaxSilentMs) * kMixRate / 1000.0;
    while (carry_ >= 1.0) {
      int n = int(std::min(carry_, double(kDeviceFrames)));
      mixer_.render(scratch_.data(), n);
      carry_ -= n;
    }
  }

  Mixer& mixer_;
  std::vector<float> scratch_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystemUp_ = false;
  bool warned_ = false;
  Clock::time_point lastTick_;
  Clock::time_point nextTry_;
  Clock::duration retryInterval_ = kRetryInterval;
  double carry_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> makeSdlAudioDevice(Mixer& mixer) {
  return std::make_unique<SdlAudioDevice>(mixer);
}

}  // namespace korv
