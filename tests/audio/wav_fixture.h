// Test helpers: WAV byte buffers built in memory from a sample function.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace korv::testing {

// Pcm16 writes 2-byte integer samples under WAV format code 1; Float32 writes 4-byte IEEE floats
// under format code 3.
enum class WavFormat { Pcm16, Float32 };

/// A WAV file of `frames` frames; `fn(frame, channel)` gives each sample in [-1, 1].
inline std::vector<uint8_t> makeWav(int rate, int channels, int frames, WavFormat fmt,
                                    const std::function<float(int, int)>& fn) {
  int width = fmt == WavFormat::Pcm16 ? 2 : 4;
  // Example: 100 stereo Float32 frames give 100 * 2 * 4 = 800 data bytes.
  uint32_t dataBytes = uint32_t(frames * channels * width);
  std::vector<uint8_t> out;
  // Writes v little-endian, lowest byte first, as RIFF headers require.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  tag("RIFF");
  // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk, 8
  // for the data header, then the samples.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(fmt == WavFormat::Pcm16 ? 1 : 3, 2);
  put(uint32_t(channels), 2);
  put(uint32_t(rate), 4);
  put(uint32_t(rate * channels * width), 4);
  put(uint32_t(channels * width), 2);
  put(uint32_t(width * 8), 2);
  tag("data");
  put(dataBytes, 4);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      float s = fn(f, c);
      if (fmt == WavFormat::Pcm16) {
        // Scaled by 32767 and rounded; the int16 to uint16 cast keeps a negative sample's
        // two's-complement bits so put can write them.
        put(uint32_t(uint16_t(int16_t(std::lround(s * 32767.0f)))), 2);
      } else {
        uint32_t bits;
        // Copies the float's bit pattern unchanged into an integer for put.
        std::memcpy(&bits, &s, 4);
        put(bits, 4);
      }
    }
  }
  return out;
}

inline std::vector<uint8_t> dcWav(int frames, float value, int rate = 48000) {
  return makeWav(rate, 2, frames, WavFormat::Float32, [=](int, int) { return value; });
}

inline std::vector<uint8_t> sineWav(int frames, double hz, float amp, int rate = 48000) {
  return makeWav(rate, 1, frames, WavFormat::Float32, [=](int f, int) {
    return float(amp * std::sin(2.0 * std::numbers::pi * hz * f / rate));
  });
}

}  // namespace korv::testing
