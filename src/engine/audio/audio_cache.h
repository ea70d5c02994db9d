// Sound store: MP3 and WAV bytes decoded once, at load, into the mixer's format (float32
// stereo, interleaved, at kMixRate), except long MP3s at kMixRate (music beds), which stay
// compressed and are decoded as they play. Thread-safe, so a loader may decode on a worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korv {

/// Sample rate of every decoded buffer and of the mixer, in Hz.
inline constexpr int kMixRate = 48000;

/// MP3s longer than this many frames at kMixRate are streamed rather than decoded at load.
inline constexpr size_t kStreamAboveFrames = size_t(kMixRate) * 8;

/// One sound in the mixer's format: decoded samples, or the MP3 bytes of a streamed one.
struct AudioBuffer {
  std::vector<float> samples;  ///< interleaved stereo (L, R), kMixRate frames per second
  std::vector<uint8_t> encoded;  ///< streamed: the MP3 file (samples stay empty)
  size_t streamFrames = 0;       ///< streamed: length in frames at kMixRate
  bool streamed() const { return !encoded.empty(); }
  size_t frames() const { return streamed() ? streamFrames : samples.size() / 2; }
};

class AudioCache {
 public:
  /// Decodes MP3 (gapless) or WAV (PCM16 / float32, mono or stereo) bytes under `key`.
  /// Replaces an existing key. False (and nothing stored) when the bytes can't be decoded.
  bool addFromBytes(const std::string& key, const uint8_t* data, size_t size);
  /// Stores ready samples: interleaved stereo at kMixRate (procedural sounds, tests).
  void addSamples(const std::string& key, std::vector<float> stereo);
  bool exists(const std::string& key) const;
  /// Length in frames at kMixRate; 0 for a missing key.
  size_t frames(const std::string& key) const;
  /// The buffer for `key` or nullptr. The pointer stays valid for the cache's lifetime,
  /// even when the key is replaced later.
  const AudioBuffer* get(const std::string& key) const;

 private:
  void store(const std::string& key, std::unique_ptr<AudioBuffer> buf);

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<AudioBuffer>> buffers_;
  std::vector<std::unique_ptr<AudioBuffer>> retired_;  // replaced buffers voices may still read
};

namespace audio_decode {
/// Decoded PCM before conversion: interleaved float, any rate, 1 or 2 channels.
struct Pcm {
  std::vector<float> samples;
  int rate = 0;
  int channels = 0;
};
bool decodeWav(const uint8_t* data, size_t size, Pcm& out);
bool decodeMp3(const uint8_t* data, size_t size, Pcm& out);
/// Rate, channels and exact (gapless) length in frames of an MP3 without decoding it.
bool probeMp3(const uint8_t* data, size_t size, int& rate, int& channels, size_t& frames);
/// Converts to stereo at kMixRate (cubic Hermite interpolation when the rate differs).
std::vector<float> toMixFormat(const Pcm& pcm);
}  // namespace audio_decode

}  // namespace korv
