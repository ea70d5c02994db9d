// The generated sound set as the game decodes it: every file loads, stays below -1 dBFS, effects
// are short, beds are long loops with no click at the wrap, and the combat layers line up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_stream.h"

namespace korv {
namespace {

const std::vector<std::string> kEffects = {
    "shoot",  "hit",     "kill",          "pickup",      "hurt",   "death",
    "siphon", "surge",   "shield_charge", "shield_warn", "repair", "heal",
    "pause",  "unpause", "zipper_spawn",  "zipper_boost"};
const std::vector<std::string> kBeds = {"bgm_splash", "bgm_low",   "bgm_mid",
                                        "bgm_high",   "bgm_death", "bgm_shield"};

class SoundSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cache_ = new AudioCache();
    streamed_ = new std::map<std::string, std::vector<float>>();
    for (const auto* keys : {&kEffects, &kBeds}) {
      for (const std::string& key : *keys) {
        std::ifstream f(std::string(KORV_BINARY_DIR) + "/generated/audio/" + key + ".mp3",
                        std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        if (!bytes.empty()) cache_->addFromBytes(key, bytes.data(), bytes.size());
      }
    }
  }
  static void TearDownTestSuite() {
    delete cache_;
    cache_ = nullptr;
    delete streamed_;
    streamed_ = nullptr;
  }
  // The decoded samples; a streamed bed is decoded whole through its stream, once.
  static const std::vector<float>& samples(const std::string& key) {
    const AudioBuffer* buf = cache_->get(key);
    if (!buf->streamed()) return buf->samples;
    std::vector<float>& whole = (*streamed_)[key];
    if (whole.empty()) whole = decodeStreamed(*buf);
    return whole;
  }
  static AudioCache* cache_;
  static std::map<std::string, std::vector<float>>* streamed_;
};
AudioCache* SoundSet::cache_ = nullptr;
std::map<std::string, std::vector<float>>* SoundSet::streamed_ = nullptr;

double seconds(size_t frames) {
  return double(frames) / kMixRate;
}

// Step across the wrap (last frame to first) over the 99.9th percentile of the bed's steps,
// worst channel. A cut that lands anywhere but on the loop point jumps between unrelated
// samples, far outside the bed's usual steps.
double seamRatio(const std::vector<float>& s, size_t frames) {
  double worst = 0.0;
  for (size_t ch = 0; ch < 2; ++ch) {
    std::vector<float> steps;
    for (size_t f = 1; f < frames; ++f)
      steps.push_back(std::fabs(s[f * 2 + ch] - s[f * 2 - 2 + ch]));
    auto p999 = steps.begin() + long(steps.size() * 999 / 1000);
    std::nth_element(steps.begin(), p999, steps.end());
    double seam = std::fabs(s[ch] - s[(frames - 1) * 2 + ch]);
    worst = std::max(worst, seam / std::max(1e-6f, *p999));
  }
  return worst;
}

TEST_F(SoundSet, EverySoundDecodesBelowMinusOneDbfs) {
  const float ceiling = float(std::pow(10.0, -1.0 / 20.0));
  for (const auto* keys : {&kEffects, &kBeds}) {
    for (const std::string& key : *keys) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(cache_->exists(key)) << "missing or undecodable: " << key << ".mp3";
      float peak = 0.0f;
      for (float x : samples(key)) peak = std::max(peak, std::fabs(x));
      EXPECT_LT(peak, ceiling);
      EXPECT_GT(peak, 0.1f) << "nearly silent";
    }
  }
}

TEST_F(SoundSet, EffectsAreShortAndShootShortest) {
  for (const std::string& key : kEffects) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(cache_->exists(key));
    EXPECT_LE(seconds(cache_->frames(key)), 3.0);
    EXPECT_FALSE(cache_->get(key)->streamed());  // ready at once, never decoded while playing
  }
  ASSERT_TRUE(cache_->exists("shoot"));
  EXPECT_LE(seconds(cache_->frames("shoot")), 0.15);
  ASSERT_TRUE(cache_->exists("shield_charge"));
  EXPECT_NEAR(seconds(cache_->frames("shield_charge")), 1.1, 0.1);
}

TEST_F(SoundSet, BedsAreLongAndCombatLayersShareTheirLength) {
  for (const std::string& key : kBeds) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(cache_->exists(key));
    EXPECT_GE(seconds(cache_->frames(key)), 16.0);
    EXPECT_TRUE(cache_->get(key)->streamed());  // kept compressed in memory
  }
  EXPECT_EQ(cache_->frames("bgm_low"), cache_->frames("bgm_mid"));
  EXPECT_EQ(cache_->frames("bgm_low"), cache_->frames("bgm_high"));
}

// RMS of the first and last 20 ms over the RMS of the whole bed, the smaller: a gap of silence
// at either edge (encoder delay or padding left in) drives it toward 0.
double edgeEnergy(const std::vector<float>& s) {
  auto rms = [&](size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(std::max<size_t>(1, to - from)));
  };
  size_t edge = kMixRate / 50 * 2;
  return std::min(rms(0, edge), rms(s.size() - edge, s.size())) / rms(0, s.size());
}

TEST_F(SoundSet, BedsWrapWithoutAClickOrGap) {
  for (const std::string& key : kBeds) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(cache_->exists(key));
    EXPECT_LT(seamRatio(samples(key), cache_->frames(key)), 1.0);
    EXPECT_GT(edgeEnergy(samples(key)), 0.1);
  }
  // What a decoder that keeps the encoder delay would play: the check sees the gap.
  std::vector<float> delayed(1105 * 2, 0.0f);
  const auto& mid = samples("bgm_mid");
  delayed.insert(delayed.end(), mid.begin(), mid.end());
  EXPECT_LT(edgeEnergy(delayed), 0.1);
}

}  // namespace
}  // namespace korv
