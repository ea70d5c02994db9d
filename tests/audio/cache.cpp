// AudioCache: WAV and MP3 decoding into float stereo at the mix rate, resampling, rejects.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/mp3_fixture.h"
#include "audio/wav_fixture.h"
#include "engine/audio/audio_cache.h"

namespace korv {
namespace {

using testing::encodeMp3;
using testing::makeWav;
using testing::WavFormat;

TEST(AudioCacheWav, DecodesFormatsToStereo) {
  struct Case {
    WavFormat fmt;
    int channels;
  };
  for (Case c : {Case{WavFormat::Pcm16, 1}, Case{WavFormat::Pcm16, 2}, Case{WavFormat::Float32, 1},
                 Case{WavFormat::Float32, 2}}) {
    // Four cases, 16-bit PCM and 32-bit float each in mono and stereo, all at 48000 Hz so no
    // resampling happens.
    SCOPED_TRACE(::testing::Message() << "channels " << c.channels << " fmt " << int(c.fmt));
    // Left ramps up, right is a negative constant: mono keeps only the left.
    auto wav = makeWav(48000, c.channels, 100, c.fmt,
                       [](int f, int ch) { return ch == 0 ? f / 200.0f : -0.25f; });
    AudioCache cache;
    ASSERT_TRUE(cache.addFromBytes("s", wav.data(), wav.size()));
    ASSERT_TRUE(cache.exists("s"));
    ASSERT_EQ(cache.frames("s"), 100u);
    // samples interleave left and right, so frame f sits at indices 2f and 2f + 1.
    const auto& s = cache.get("s")->samples;
    for (int f : {0, 37, 99}) {
      EXPECT_NEAR(s[f * 2], f / 200.0f, 1e-4);
      // A mono file's single channel is copied to both outputs, so the right side repeats the
      // ramp.
      EXPECT_NEAR(s[f * 2 + 1], c.channels == 1 ? f / 200.0f : -0.25f, 1e-4);
    }
  }
}

TEST(AudioCacheWav, Resamples44100To48000) {
  // 22050 frames at 44100 Hz is half a second, which is 24000 frames at the 48000 Hz mix rate.
  constexpr int kIn = 44100 / 2;
  constexpr double kHz = 1000;
  auto wav = testing::sineWav(kIn, kHz, 0.5f, 44100);
  AudioCache cache;
  ASSERT_TRUE(cache.addFromBytes("s", wav.data(), wav.size()));
  ASSERT_EQ(cache.frames("s"), 24000u);
  const auto& s = cache.get("s")->samples;
  double worst = 0;
  // The first and last few frames are skipped, where interpolation lacks a neighbour on one side.
  for (int i = 2; i < 23990; ++i) {
    double want = 0.5 * std::sin(2.0 * std::numbers::pi * kHz * i / 48000.0);
    worst = std::max(worst, std::fabs(s[i * 2] - want));
  }
  EXPECT_LT(worst, 0.005);  // pitch kept, interpolation error small
}

TEST(AudioCacheWav, RejectsBrokenInput) {
  auto good = testing::dcWav(10, 0.5f);
  auto eightBit = good;
  eightBit[34] = 8;  // bits per sample
  auto threeCh = good;
  // Byte 22 of a canonical WAV header holds the channel count; three channels are refused.
  threeCh[22] = 3;
  // Only the first 30 bytes remain, so the header is cut short and no sample data follows.
  std::vector<uint8_t> header(good.begin(), good.begin() + 30);
  std::vector<uint8_t> noise(500, 0x5A);
  AudioCache cache;
  for (const auto* bytes : {&eightBit, &threeCh, &header, &noise}) {
    EXPECT_FALSE(cache.addFromBytes("bad", bytes->data(), bytes->size()));
    EXPECT_FALSE(cache.exists("bad"));
  }
  // A null pointer with zero length is refused like any other broken input.
  EXPECT_FALSE(cache.addFromBytes("bad", nullptr, 0));
  EXPECT_EQ(cache.frames("bad"), 0u);
}

TEST(AudioCache, ReplacedBufferStaysReadable) {
  AudioCache cache;
  // 20 floats make 10 stereo frames; the replacement's 8 floats make 4.
  cache.addSamples("k", std::vector<float>(20, 0.25f));
  const AudioBuffer* old = cache.get("k");
  cache.addSamples("k", std::vector<float>(8, 0.75f));
  EXPECT_EQ(cache.frames("k"), 4u);
  EXPECT_EQ(old->frames(), 10u);  // a voice still playing it reads valid memory
  EXPECT_FLOAT_EQ(old->samples[19], 0.25f);
}

TEST(AudioCacheMp3, GaplessLengthAndAlignment) {
  struct Case {
    int rate;
    int frames;
  };
  constexpr double kHz = 440;
  // Odd frame counts at both rates check that leading delay and trailing padding are trimmed
  // exactly.
  for (Case c : {Case{48000, 24011}, Case{44100, 22057}}) {
    SCOPED_TRACE(c.rate);
    auto mp3 = encodeMp3(c.rate, c.frames, kHz);
    AudioCache cache;
    ASSERT_TRUE(cache.addFromBytes("m", mp3.data(), mp3.size()));
    // 22057 frames at 44100 Hz become 22057 × 48000 / 44100 = 24007.6, rounded to 24008; at 48000
    // Hz the count stays 24011.
    size_t want = size_t(std::llround(double(c.frames) * 48000 / c.rate));
    ASSERT_EQ(cache.frames("m"), want);
    // No leading silence: the decoded cosine lines up with the original at lag 0.
    const auto& s = cache.get("m")->samples;
    // A cosine starts at its peak, so a loud first sample shows no leading silence was kept.
    EXPECT_GT(std::fabs(s[0]), 0.3f);
    int bestLag = 99;
    double best = -1e9;
    // Correlates the decoded left channel with the reference cosine over lags -40 to 40, and the
    // sum peaks where the two line up; bestLag starts at 99, outside that range, so an unset
    // result fails.
    for (int lag = -40; lag <= 40; ++lag) {
      double sum = 0;
      for (int i = 100; i < 8000; ++i)
        sum += s[(i + lag) * 2] * std::cos(2.0 * std::numbers::pi * kHz * i / 48000.0);
      if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 0);
  }
}

}  // namespace
}  // namespace korv
