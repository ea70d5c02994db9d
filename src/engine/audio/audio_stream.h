// Mp3Stream: a long sound decoded while it plays, a block at a time, so music beds stay
// compressed in memory. Made and destroyed on the game thread; the mixer reads it on the audio
// thread without allocating. Gapless: the frames are exactly those a whole decode gives.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_cache.h"

namespace korv {

class Mp3Stream {
 public:
  /// Opens `buf` (a streamed buffer, which must outlive the stream) and decodes the first block.
  explicit Mp3Stream(const AudioBuffer& buf);
  ~Mp3Stream();
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  /// Interleaved stereo frames from frame `pos` on; `count` gets how many (at least 1 while
  /// pos < frames(), at most `max`). Moving back (a loop) starts the decode again from frame 0.
  /// A decode failure gives silence, so the voice keeps its place.
  const float* at(int64_t pos, int max, int& count);
  size_t frames() const { return frames_; }
  /// Streams alive in the program (each holds a decoder): tests check none is left behind.
  static int live() { return live_.load(); }

 private:
  struct Decoder;
  bool decodeBlock();
  void rewind();

  static inline std::atomic<int> live_{0};
  std::unique_ptr<Decoder> dec_;
  size_t frames_;
  std::vector<float> block_;  // stereo frames [blockStart_, blockStart_ + blockFrames_)
  std::vector<float> raw_;    // one read in the file's own channel layout
  int64_t blockStart_ = 0;
  int blockFrames_ = 0;
};

/// The whole streamed sound as interleaved stereo, decoded through an Mp3Stream (tests, tools).
std::vector<float> decodeStreamed(const AudioBuffer& buf);

}  // namespace korv
