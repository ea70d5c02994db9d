// Headless backend: no device; the runner advances the mixer by frame time and the mixed
// output is recorded, so a headless run can be listened to afterwards.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/core/utf8_path.h"

namespace korv {
namespace {

constexpr int kBlockFrames = 512;

class NullAudioDevice : public AudioDevice {
 public:
  explicit NullAudioDevice(Mixer& mixer) : mixer_(mixer), block_(kBlockFrames * 2) {}

  void advance(double ms) override {
    if (!(ms > 0) || !std::isfinite(ms)) return;
    carry_ += ms * kMixRate / 1000.0;
    double whole = std::floor(carry_);
    carry_ -= whole;
    for (int64_t left = int64_t(whole); left > 0;) {
      int n = int(std::min<int64_t>(left, kBlockFrames));
      // Unrecorded output is heard by nobody: only move the voices on.
      mixer_.render(recording_ ? block_.data() : nullptr, n);
      if (recording_) recorded_.insert(recorded_.end(), block_.begin(), block_.begin() + n * 2);
      left -= n;
    }
  }
  bool headless() const override { return true; }
  void setRecording(bool on) override { recording_ = on; }
  const std::vector<float>* recording() const override { return &recorded_; }

 private:
  Mixer& mixer_;
  std::vector<float> block_;
  std::vector<float> recorded_;
  double carry_ = 0;  // fraction of a frame not yet mixed
  bool recording_ = true;
};

void putLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

}  // namespace

std::unique_ptr<AudioDevice> makeNullAudioDevice(Mixer& mixer) {
  return std::make_unique<NullAudioDevice>(mixer);
}

bool writeStereoWav(const std::string& path, const std::vector<float>& samples) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(openFile(path, "wb"), std::fclose);
  if (!f) return false;
  uint32_t dataBytes = uint32_t(samples.size() / 2 * 4);
  std::fwrite("RIFF", 1, 4, f.get());
  putLe(f.get(), 36 + dataBytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f.get());
  putLe(f.get(), 16, 4);
  putLe(f.get(), 1, 2);  // PCM
  putLe(f.get(), 2, 2);
  putLe(f.get(), kMixRate, 4);
  putLe(f.get(), kMixRate * 4, 4);
  putLe(f.get(), 4, 2);
  putLe(f.get(), 16, 2);
  std::fwrite("data", 1, 4, f.get());
  putLe(f.get(), dataBytes, 4);
  std::vector<int16_t> pcm(samples.size() / 2 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) {
    float s = std::clamp(samples[i], -1.0f, 1.0f);
    pcm[i] = int16_t(std::lround(s * 32767.0f));
  }
  // Little-endian host: the samples go out as they are.
  bool ok = std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), f.get()) == pcm.size();
  return ok && std::fflush(f.get()) == 0;
}

}  // namespace korv
