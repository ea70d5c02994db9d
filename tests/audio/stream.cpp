// Streamed MP3s: long sounds at the mix rate stay compressed and decode as they play. The
// frames must be exactly those of a whole decode, loops must wrap without a gap and layers
// started together must stay sample-aligned, through pauses and restarts.
#include <gtest/gtest.h>

#include "audio/mp3_fixture.h"
#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_stream.h"

namespace korv {
namespace {

using testing::encodeMp3;

std::vector<float> wholeDecode(const std::vector<uint8_t>& mp3) {
  audio_decode::Pcm pcm;
  EXPECT_TRUE(audio_decode::decodeMp3(mp3.data(), mp3.size(), pcm));
  return audio_decode::toMixFormat(pcm);
}

TEST(Mp3Stream, LongSoundsAtTheMixRateStreamTheFramesOfAWholeDecode) {
  struct Case {
    int rate, frames;
    bool streamed;
  };
  const int kLong = int(kStreamAboveFrames) + 4321;
  for (Case c : {Case{48000, kLong, true}, Case{48000, 48000, false}, Case{44100, kLong, false}}) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.frames << " frames");
    auto mp3 = encodeMp3(c.rate, c.frames, 330);
    AudioCache cache;
    ASSERT_TRUE(cache.addFromBytes("m", mp3.data(), mp3.size()));
    const AudioBuffer* buf = cache.get("m");
    ASSERT_EQ(buf->streamed(), c.streamed);
    std::vector<float> whole = wholeDecode(mp3);
    ASSERT_EQ(buf->frames() * 2, whole.size());
    if (!c.streamed) continue;
    EXPECT_TRUE(buf->samples.empty());
    EXPECT_EQ(decodeStreamed(*buf), whole);

    // Reading on after a jump back (a loop) starts again from the first frame.
    Mp3Stream stream(*buf);
    int count = 0;
    stream.at(int64_t(buf->frames()) - 10, 10, count);
    const float* again = stream.at(0, 64, count);
    ASSERT_GE(count, 1);
    EXPECT_TRUE(std::equal(again, again + count * 2, whole.begin()));
  }
}

TEST(Mp3Stream, StreamedLayersLoopAlignedAsDecodedOnes) {
  const int frames = int(kStreamAboveFrames) + 777;
  auto low = encodeMp3(48000, frames, 110), high = encodeMp3(48000, frames, 660);
  // The same two looping layers, streamed in one engine and fully decoded in the other.
  auto streamed = AudioEngine::createHeadless(), decoded = AudioEngine::createHeadless();
  ASSERT_TRUE(streamed->cache().addFromBytes("low", low.data(), low.size()));
  ASSERT_TRUE(streamed->cache().addFromBytes("high", high.data(), high.size()));
  ASSERT_TRUE(streamed->cache().get("low")->streamed());
  decoded->cache().addSamples("low", wholeDecode(low));
  decoded->cache().addSamples("high", wholeDecode(high));
  for (AudioEngine* e : {streamed.get(), decoded.get()}) {
    auto a = e->add("low", true, 0.6f), b = e->add("high", true, 0.3f);
    a->play();
    b->play();
    // Past one wrap, a pause and resume of both, a restart of one, past the next wrap.
    auto run = [e](double ms) {
      for (double t = 0; t < ms; t += 1000.0 / 60) {
        e->update();
        e->advance(1000.0 / 60);
      }
    };
    run(10000);
    a->pause();
    b->pause();
    run(500);
    a->resume();
    b->resume();
    run(4000);
    b->play();
    run(12000);
  }
  ASSERT_GT(streamed->recording().size(), size_t(frames) * 2 * 2);
  EXPECT_EQ(streamed->recording(), decoded->recording());
}

// Every way a streamed voice ends hands its decoder back: played out, stopped while silent
// (paused, or at volume 0 as a waiting layer), stopped while sounding, restarted, or dropped.
TEST(Mp3Stream, EndedVoicesFreeTheirDecoders) {
  const int frames = int(kStreamAboveFrames) + 100;
  auto mp3 = encodeMp3(48000, frames, 220);
  auto audio = AudioEngine::createHeadless();
  ASSERT_TRUE(audio->cache().addFromBytes("bed", mp3.data(), mp3.size()));
  const int before = Mp3Stream::live();
  auto frame = [&] {
    audio->update();
    audio->advance(1000.0 / 60);
  };
  {
    auto once = audio->add("bed", false, 1.0f), paused = audio->add("bed", true, 1.0f);
    auto silent = audio->add("bed", true, 0.0f), sounding = audio->add("bed", true, 1.0f);
    once->play();
    paused->play();
    silent->play();
    sounding->play();
    sounding->play();  // a restart: the old voice fades out on its own decoder
    frame();
    EXPECT_EQ(Mp3Stream::live(), before + 5);
    paused->pause();
    for (int i = 0; i < 3; ++i) frame();
    paused->stop();
    silent->stop();
    sounding->stop();
    for (int f = 0; f * 1000.0 / 60 < 1000.0 * frames / 48000 + 200; ++f) frame();
  }
  frame();
  EXPECT_EQ(Mp3Stream::live(), before);
  audio->add("bed", true, 1.0f)->play();  // still playing when the engine goes
  frame();
  audio.reset();
  EXPECT_EQ(Mp3Stream::live(), before);
}

}  // namespace
}  // namespace korv
