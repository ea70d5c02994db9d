// AudioCache storage, WAV parsing and conversion to the mixer's format.
#include "engine/audio/audio_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korv {

namespace audio_decode {
namespace {

// Turns WAV bytes into interleaved float PCM, converts any PCM to stereo at kMixRate, and keeps
// the results in AudioCache under string keys. addFromBytes sends bytes starting with "RIFF" to
// decodeWav and everything else to the MP3 probe; a long MP3 already at kMixRate is stored still
// encoded, and any other sound goes through decodeWav or decodeMp3 and then toMixFormat. Every
// insert goes through store under mutex_, which moves a replaced buffer into retired_ instead of
// destroying it, so pointers handed out by get keep pointing at live memory.
uint32_t le32(const uint8_t* p) {
  // The bytes are promoted to int; the top byte is cast to uint32_t first so that shifting it by
  // 24 cannot reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct WavFormat {
  uint16_t format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

// Reads the fmt chunk at fixed offsets (format at 0, channels at 2, rate at 4, bits per sample at
// 14), skipping the byte rate and block align; the extensible form needs 26 bytes because its
// sub-format starts at offset 24.
bool parseFmt(const uint8_t* p, uint32_t len, WavFormat& f) {
  if (len < 16) return false;
  f.format = le16(p);
  f.channels = le16(p + 2);
  f.rate = int(le32(p + 4));
  f.bits = le16(p + 14);
  // The extensible header names the real format in the first two bytes of its sub-format GUID.
  if (f.format == kFormatExtensible) {
    if (len < 26) return false;
    f.format = le16(p + 24);
  }
  return true;
}

}  // namespace

// Walks the chunks after the 12-byte RIFF header, skipping unknown ones; the fmt chunk must come
// before data, decoding stops at the first data chunk, and a file with no data chunk returns
// false.
bool decodeWav(const uint8_t* data, size_t size, Pcm& out) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return false;
  WavFormat fmt;
  bool haveFmt = false;
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    uint32_t len = le32(chunk + 4);
    size_t body = pos + 8;
    // pos + 8 <= size holds here, so this never underflows.
    size_t avail = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (len > avail || !parseFmt(data + body, len, fmt)) return false;
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFmt || fmt.channels < 1 || fmt.channels > 2 || fmt.rate < 8000 || fmt.rate > 192000)
        return false;
      bool pcm16 = fmt.format == kFormatPcm && fmt.bits == 16;
      bool f32 = fmt.format == kFormatFloat && fmt.bits == 32;
      if (!pcm16 && !f32) return false;
      size_t bytes = std::min<size_t>(len, avail);  // tolerate a truncated last chunk
      size_t width = size_t(fmt.bits / 8);
      // Rounds down to whole frames: 10 bytes of 16-bit stereo is 10 / 4 = 2 frames, so 4 samples.
      size_t count = bytes / (width * fmt.channels) * fmt.channels;
      out.rate = fmt.rate;
      out.channels = fmt.channels;
      out.samples.resize(count);
      const uint8_t* s = data + body;
      for (size_t i = 0; i < count; ++i) {
        if (pcm16) {
          // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
          out.samples[i] = float(int16_t(le16(s + i * 2))) / 32768.0f;
        } else {
          uint32_t bits = le32(s + i * 4);
          float v;
          std::memcpy(&v, &bits, 4);
          // NaN and infinite samples become silence, so they cannot reach the mixer.
          out.samples[i] = std::isfinite(v) ? v : 0.0f;
        }
      }
      return true;
    }
    // An odd length skips one pad byte: len 5 puts the next chunk at body + 6.
    pos = body + len + (len & 1);  // chunks are padded to even sizes
  }
  return false;
}

std::vector<float> toMixFormat(const Pcm& pcm) {
  size_t inFrames = pcm.channels > 0 ? pcm.samples.size() / size_t(pcm.channels) : 0;
  auto sampleAt = [&](int64_t i, int ch) {
    // Out-of-range indexes repeat the first or last frame, so interpolation at either edge needs
    // no special case; mono always reads channel 0, which copies it to both sides.
    i = std::clamp<int64_t>(i, 0, int64_t(inFrames) - 1);
    return pcm.samples[size_t(i) * pcm.channels + (pcm.channels == 2 ? ch : 0)];
  };
  if (inFrames == 0) return {};
  if (pcm.rate == kMixRate) {
    std::vector<float> out(inFrames * 2);
    for (size_t i = 0; i < inFrames; ++i) {
      out[i * 2] = sampleAt(int64_t(i), 0);
      out[i * 2 + 1] = sampleAt(int64_t(i), 1);
    }
    return out;
  }
  // For example 44100 input frames at 44100 Hz give 44100 * 48000 / 44100 = 48000 output frames.
  size_t outFrames = size_t(std::llround(double(inFrames) * kMixRate / pcm.rate));
  std::vector<float> out(outFrames * 2);
  // Input frames per output frame: at 44100 Hz step is 0.91875, so output frame 10 sits at t =
  // 9.1875, giving i0 = 9 and x = 0.1875.
  double step = double(pcm.rate) / kMixRate;
  for (size_t i = 0; i < outFrames; ++i) {
    double t = double(i) * step;
    int64_t i0 = int64_t(t);
    float x = float(t - double(i0));
    for (int ch = 0; ch < 2; ++ch) {
      // 4-point cubic Hermite (Catmull-Rom) through the neighbours of t.
      float ym1 = sampleAt(i0 - 1, ch), y0 = sampleAt(i0, ch);
      float y1 = sampleAt(i0 + 1, ch), y2 = sampleAt(i0 + 2, ch);
      float c1 = 0.5f * (y1 - ym1);
      float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
      float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
      // Horner form of the cubic: x = 0 yields y0, and at x = 1 the coefficients sum to y1 - y0,
      // so the curve passes through both neighbouring samples.
      out[i * 2 + ch] = ((c3 * x + c2) * x + c1) * x + y0;
    }
  }
  return out;
}

}  // namespace audio_decode

// Only an MP3 at exactly kMixRate and longer than kStreamAboveFrames stays encoded; shorter ones
// and MP3s at other rates are decoded in full. On any failure nothing is stored and an existing
// entry under the key remains.
bool AudioCache::addFromBytes(const std::string& key, const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return false;
  audio_decode::Pcm pcm;
  bool isWav = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
  int rate = 0, channels = 0;
  size_t frames = 0;
  if (!isWav && audio_decode::probeMp3(data, size, rate, channels, frames) && rate == kMixRate &&
      frames > kStreamAboveFrames) {
    auto buf = std::make_unique<AudioBuffer>();
    // The bytes are copied because a stream decodes from buf.encoded long after the caller's data
    // may be gone.
    buf->encoded.assign(data, data + size);
    buf->streamFrames = frames;
    store(key, std::move(buf));
    return true;
  }
  bool ok =
      isWav ? audio_decode::decodeWav(data, size, pcm) : audio_decode::decodeMp3(data, size, pcm);
  if (!ok) return false;
  auto buf = std::make_unique<AudioBuffer>();
  buf->samples = audio_decode::toMixFormat(pcm);
  store(key, std::move(buf));
  return true;
}

void AudioCache::addSamples(const std::string& key, std::vector<float> stereo) {
  auto buf = std::make_unique<AudioBuffer>();
  buf->samples = std::move(stereo);
  // An odd trailing sample is dropped so that frames(), which is size / 2, counts only whole
  // frames.
  if (buf->samples.size() % 2) buf->samples.pop_back();
  store(key, std::move(buf));
}

void AudioCache::store(const std::string& key, std::unique_ptr<AudioBuffer> buf) {
  std::lock_guard lock(mutex_);
  // operator[] creates an empty slot for a new key, so the retire step below only runs on a real
  // replacement.
  auto& slot = buffers_[key];
  if (slot) retired_.push_back(std::move(slot));
  slot = std::move(buf);
}

bool AudioCache::exists(const std::string& key) const {
  return get(key) != nullptr;
}

size_t AudioCache::frames(const std::string& key) const {
  const AudioBuffer* buf = get(key);
  return buf ? buf->frames() : 0;
}

// Only the map lookup is locked; the buffer itself is read afterwards without the lock, which
// works because store never modifies or frees a buffer once stored.
const AudioBuffer* AudioCache::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = buffers_.find(key);
  return it == buffers_.end() ? nullptr : it->second.get();
}

}  // namespace korv
