// Internal: the output backends that drive the mixer (SDL device or headless recorder).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace korv {

class Mixer;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  /// Game thread, once per frame: device health checks and reopening.
  virtual void update() {}
  /// Headless only: mixes the frames of `ms` more milliseconds.
  virtual void advance(double ms) {}
  virtual bool headless() const { return false; }
  virtual void setRecording(bool on) {}
  /// Headless only: everything mixed so far (interleaved stereo); null on a device.
  virtual const std::vector<float>* recording() const { return nullptr; }
};

std::unique_ptr<AudioDevice> makeSdlAudioDevice(Mixer& mixer);
std::unique_ptr<AudioDevice> makeNullAudioDevice(Mixer& mixer);

/// Writes interleaved stereo float samples as a 16-bit PCM stereo WAV at kMixRate.
bool writeStereoWav(const std::string& path, const std::vector<float>& samples);

}  // namespace korv
