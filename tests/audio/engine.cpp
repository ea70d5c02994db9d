// AudioEngine on the headless backend: mixing levels, mute, bed alignment, glides,
// pause/resume, completion callbacks, missing sounds, voice limits and the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/wav_fixture.h"
#include "engine/audio/audio_engine.h"

namespace korv {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr float kRampStep = 1.0f / 288.0f;  // the mixer's full-scale glide per frame

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { audio = AudioEngine::createHeadless(); }
  void load(const std::string& key, const std::vector<uint8_t>& wav) {
    ASSERT_TRUE(audio->cache().addFromBytes(key, wav.data(), wav.size()));
  }
  // A stereo sound whose left channel counts frames (value = frame / frames), right = -left.
  void loadRamp(const std::string& key, int frames, float sign = 1.0f) {
    std::vector<float> s(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) s[i * 2] = sign * float(i) / frames, s[i * 2 + 1] = 0;
    audio->cache().addSamples(key, std::move(s));
  }
  // Left channel of recorded frame i.
  float left(size_t i) const { return audio->recording()[i * 2]; }
  size_t recorded() const { return audio->recording().size() / 2; }
  void frame(double ms = kFrameMs) {
    audio->update();
    audio->advance(ms);
  }
  std::unique_ptr<AudioEngine> audio;
};

TEST_F(AudioEngineTest, OneShotsMixAtTheirVolumeAndEnd) {
  load("dc", testing::dcWav(4800, 0.4f));
  audio->play("dc", 0.5f);
  frame(50);
  audio->play("dc", 0.5f);
  audio->play("dc", 1.0f);
  frame(200);
  ASSERT_EQ(recorded(), 2400u + 9600u);
  EXPECT_FLOAT_EQ(left(0), 0.2f);
  EXPECT_FLOAT_EQ(left(2399), 0.2f);
  EXPECT_FLOAT_EQ(left(2400), 0.2f + 0.2f + 0.4f);  // three voices sum
  EXPECT_FLOAT_EQ(left(4799), 0.8f);
  EXPECT_FLOAT_EQ(left(4800), 0.6f);  // the first one ended
  EXPECT_FLOAT_EQ(left(7199), 0.6f);
  EXPECT_FLOAT_EQ(left(7200), 0.0f);
}

TEST_F(AudioEngineTest, LoopsWrapWithoutAGap) {
  loadRamp("loop", 1000);
  audio->add("loop", true, 0.5f)->play();
  for (int i = 0; i < 5; ++i) frame(17.3);
  ASSERT_GT(recorded(), 4000u);
  for (size_t i = 0; i < recorded(); ++i)
    ASSERT_FLOAT_EQ(left(i), 0.5f * float(i % 1000) / 1000.0f) << i;
}

TEST_F(AudioEngineTest, AdvanceMixesExactFramesForFractionalTime) {
  for (int i = 0; i < 60; ++i) audio->advance(kFrameMs);
  EXPECT_EQ(recorded(), 48000u);
  audio->advance(0.01);  // less than a frame: carried, not dropped
  audio->advance(0.015);
  EXPECT_EQ(recorded(), 48001u);
}

TEST_F(AudioEngineTest, MuteSilencesWhileBedsKeepTheirPositions) {
  loadRamp("bed", 48000);
  auto bed = audio->add("bed", true, 1.0f);
  bed->play();
  frame(100);
  audio->setMute(true);
  EXPECT_TRUE(audio->muted());
  frame(100);
  for (size_t i = 4800 + 288; i < 9600; ++i) ASSERT_EQ(left(i), 0.0f) << i;
  EXPECT_EQ(bed->position(), 9600);
  ASSERT_EQ(audio->voices().size(), 1u);
  EXPECT_EQ(audio->voices()[0].position, 9600);
  audio->setMute(false);
  frame(100);
  // Back at the bed's own position, after the short glide in.
  EXPECT_NEAR(left(9600 + 1000), (9600 + 1000) / 48000.0f, 1e-5);
  EXPECT_TRUE(bed->isPlaying());
}

TEST_F(AudioEngineTest, BedsStartedInOneFrameStaySampleAligned) {
  // Equal length, opposite content: aligned beds cancel exactly.
  loadRamp("up", 7919, 1.0f);
  loadRamp("down", 7919, -1.0f);
  auto a = audio->add("up", true, 0.5f);
  auto b = audio->add("down", true, 0.5f);
  frame();
  a->play();
  b->play();
  for (int i = 0; i < 300; ++i) {
    if (i == 100) a->pause(), b->pause();
    if (i == 130) a->resume(), b->resume();
    if (i == 200) a->setVolume(0.3f), b->setVolume(0.3f);
    frame(i % 2 ? 16.0 : 17.3);
  }
  EXPECT_EQ(a->position(), b->position());
  float worst = 0;
  for (float s : audio->recording()) worst = std::max(worst, std::fabs(s));
  EXPECT_LT(worst, 1e-6f);
}

TEST_F(AudioEngineTest, PausesMoveBedsOfEveryVolumeAlike) {
  // Full, a music layer's gain, silent, and one still gliding when the first pause comes: however
  // loud each is, a pause and a resume move them all by the same frames.
  loadRamp("bed", 7919);
  std::vector<std::shared_ptr<SoundInstance>> beds;
  for (float v : {1.0f, 0.44f, 0.0f, 0.7f}) beds.push_back(audio->add("bed", true, v));
  frame();
  for (auto& b : beds) b->play();
  frame();
  beds[3]->setVolume(0.1f);
  for (int i = 0; i < 10; ++i) {
    for (auto& b : beds) b->pause();
    frame(i % 3 ? 40.0 : 2.0);  // resumed long after the fade-out, or within it
    for (auto& b : beds) b->resume();
    frame();
    for (auto& b : beds) ASSERT_EQ(b->position(), beds[0]->position()) << "pause " << i;
  }
}

TEST_F(AudioEngineTest, VolumeChangesGlideWithoutSteps) {
  load("one", testing::dcWav(48000, 0.8f));
  auto bed = audio->add("one", true, 0.0f);
  bed->play();
  frame(20);
  bed->setVolume(1.0f);
  frame(20);
  bed->setVolume(0.2f);
  frame(20);
  bed->stop();
  frame(20);
  const size_t n = recorded();
  ASSERT_EQ(n, 3840u);
  float worstStep = 0;
  for (size_t i = 1; i < n; ++i) worstStep = std::max(worstStep, std::fabs(left(i) - left(i - 1)));
  EXPECT_LE(worstStep, 0.8f * kRampStep + 1e-6f);
  EXPECT_FLOAT_EQ(left(1920 - 1), 0.8f);  // glides finish within a few ms
  EXPECT_FLOAT_EQ(left(2880 - 1), 0.16f);
  EXPECT_FLOAT_EQ(left(n - 1), 0.0f);
  EXPECT_FALSE(bed->isPlaying());
}

TEST_F(AudioEngineTest, PauseFreezesPositionAndResumeContinues) {
  loadRamp("bed", 48000);
  auto bed = audio->add("bed", true, 1.0f);
  bed->play();
  frame(100);
  bed->pause();
  EXPECT_TRUE(bed->isPaused());
  EXPECT_FALSE(bed->isPlaying());
  frame(100);
  const int64_t held = bed->position();
  EXPECT_GE(held, 4800);
  EXPECT_LE(held, 4800 + 290);  // only the fade-out moved it
  frame(500);
  EXPECT_EQ(bed->position(), held);
  EXPECT_EQ(left(recorded() - 1), 0.0f);
  ASSERT_EQ(audio->voices().size(), 1u);
  EXPECT_TRUE(audio->voices()[0].paused);
  const size_t resumedAt = recorded();
  bed->resume();
  frame(100);
  EXPECT_TRUE(bed->isPlaying());
  EXPECT_NEAR(left(resumedAt + 500), float(held + 500) / 48000.0f, 1e-5);
}

TEST_F(AudioEngineTest, OnCompleteFiresOnceFromUpdate) {
  load("blip", testing::dcWav(1000, 0.1f));
  auto s = audio->add("blip", false, 1.0f);
  int done = 0;
  s->onComplete([&] { ++done; });
  s->play();
  frame(100);
  EXPECT_EQ(done, 0);  // only update() runs callbacks
  EXPECT_TRUE(s->isPlaying());
  audio->update();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(s->isPlaying());
  frame(100);
  frame(100);
  EXPECT_EQ(done, 1);
  // An end reported for an earlier play must not end a restart.
  s->play();
  frame(100);
  s->play();
  audio->update();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(s->isPlaying());
  frame(100);
  audio->update();
  EXPECT_EQ(done, 2);
}

TEST_F(AudioEngineTest, MissingSoundsAreSilent) {
  audio->play("nope", 1.0f);
  auto bed = audio->add("nope", true, 1.0f);
  auto once = audio->add("nope", false, 1.0f);
  int done = 0;
  once->onComplete([&] { ++done; });
  bed->play();
  once->play();
  frame(100);
  audio->update();
  for (float s : audio->recording()) ASSERT_EQ(s, 0.0f);
  EXPECT_TRUE(bed->isPlaying());
  EXPECT_EQ(done, 1);
  // Loading the sound later lets the next play use it.
  load("nope", testing::dcWav(100, 0.5f));
  once->play();
  frame(1);
  EXPECT_FLOAT_EQ(left(recorded() - 1), 0.5f);
}

TEST_F(AudioEngineTest, OneShotsAreCappedAndPeaksStayInRange) {
  load("dc", testing::dcWav(48000, 0.2f));
  for (int i = 0; i < 200; ++i) audio->play("dc", 1.0f);
  frame(50);
  audio->update();
  EXPECT_EQ(audio->voices().size(), size_t(AudioEngine::kMaxOneShots));
  EXPECT_EQ(audio->getAll("dc").size(), size_t(AudioEngine::kMaxOneShots));
  for (float s : audio->recording()) {
    ASSERT_LE(s, 1.0f);
    ASSERT_GE(s, -1.0f);
  }
  EXPECT_GT(left(recorded() - 1), 0.95f);  // still loud, only limited
}

TEST_F(AudioEngineTest, UnreferencedIdleInstancesAreReleased) {
  load("dc", testing::dcWav(480, 0.1f));
  audio->add("dc", false, 1.0f);              // dropped at once, never played
  audio->add("dc", true, 1.0f)->play();       // dropped, but a playing loop is kept
  auto held = audio->add("dc", false, 1.0f);  // held by the game
  frame();
  frame();
  auto all = audio->getAll("dc");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0]->loop());
  all[0]->stop();
  all.clear();
  frame();
  frame();
  EXPECT_EQ(audio->getAll("dc").size(), 1u);
  EXPECT_EQ(audio->getAll("dc")[0], held);
}

// With nothing recorded the mixer only moves voices on; what is playing, where, and when it
// ends must be the same as when mixed, or unrecorded runs would keep every sound for ever.
TEST_F(AudioEngineTest, UnrecordedAdvanceMovesVoicesAsMixingDoes) {
  auto silent = AudioEngine::createHeadless();
  silent->setRecording(false);
  int ended[2] = {};
  for (AudioEngine* e : {audio.get(), silent.get()}) {
    auto wav = testing::dcWav(4000, 0.3f);
    ASSERT_TRUE(e->cache().addFromBytes("dc", wav.data(), wav.size()));
    std::vector<float> ramp(2000 * 2, 0.1f);
    e->cache().addSamples("loop", std::move(ramp));
  }
  std::vector<std::shared_ptr<SoundInstance>> held;
  for (AudioEngine* e : {audio.get(), silent.get()}) {
    held.push_back(e->add("loop", true, 0.7f));
    held.back()->play();
    auto once = e->add("dc", false, 1.0f);
    once->onComplete([&ended, i = e == silent.get()] { ++ended[i]; });
    once->play();
  }
  for (int f = 0; f < 40; ++f) {
    for (AudioEngine* e : {audio.get(), silent.get()}) {
      if (f % 3 == 0) e->play("dc", 0.5f);
      if (f == 10) e->getAll("loop")[0]->pause();
      if (f == 14) e->getAll("loop")[0]->resume();
      if (f == 20) e->getAll("loop")[0]->setVolume(0.2f);
      e->update();
      e->advance(f % 2 ? 17.0 : 16.3);
    }
    auto a = audio->voices(), b = silent->voices();
    ASSERT_EQ(a.size(), b.size()) << "frame " << f;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].key, b[i].key) << "frame " << f;
      EXPECT_EQ(a[i].position, b[i].position) << "frame " << f;
      EXPECT_EQ(a[i].paused, b[i].paused) << "frame " << f;
    }
  }
  EXPECT_EQ(ended[0], 1);
  EXPECT_EQ(ended[1], 1);
  EXPECT_LT(silent->getAll("dc").size(), 5u);  // finished one-shots were released
  EXPECT_TRUE(silent->recording().empty());
}

TEST_F(AudioEngineTest, InstancesOutlivingTheEngineAreInert) {
  load("dc", testing::dcWav(480, 0.1f));
  auto s = audio->add("dc", true, 1.0f);
  s->play();
  frame();
  audio.reset();
  s->stop();
  s->play();
  s->setVolume(0.5f);
  EXPECT_FLOAT_EQ(s->volume(), 0.5f);
}

TEST_F(AudioEngineTest, WritesTheRecordingAsWav) {
  load("dc", testing::dcWav(4800, 0.5f));
  audio->play("dc", 1.0f);
  frame(200);
  const std::string path = std::string(KORV_BINARY_DIR) + "/test_audio_engine_out.wav";
  ASSERT_TRUE(audio->writeWav(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  std::remove(path.c_str());
  AudioCache back;
  ASSERT_TRUE(back.addFromBytes("r", bytes.data(), bytes.size()));
  ASSERT_EQ(back.frames("r"), recorded());
  EXPECT_NEAR(back.get("r")->samples[0], 0.5f, 1e-4);
  EXPECT_NEAR(back.get("r")->samples[4800 * 2], 0.0f, 1e-4);
}

}  // namespace
}  // namespace korv
