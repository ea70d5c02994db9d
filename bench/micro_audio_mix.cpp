// Mixer cost per block: 6 looping beds plus 16 new one-shots every 512-frame block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"

namespace {

// Interleaved stereo with both channels equal: a sine of amplitude 0.1 at hz (6.283185307 is 2π).
std::vector<float> tone(int frames, double hz) {
  std::vector<float> s(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i)
    s[i * 2] = s[i * 2 + 1] = float(0.1 * std::sin(6.283185307 * hz * i / korv::kMixRate));
  return s;
}

void BM_MixBedsAndOneShots(benchmark::State& state) {
  constexpr int kBlock = 512;
  const double blockMs = 1000.0 * kBlock / korv::kMixRate;
  auto audio = korv::AudioEngine::createHeadless();
  audio->setRecording(false);
  std::vector<std::shared_ptr<korv::SoundInstance>> beds;
  // Six four-second looping beds at 110 to 660 Hz, playing before timing starts, so each block
  // mixes all six.
  for (int i = 0; i < 6; ++i) {
    std::string key = "bed" + std::to_string(i);
    audio->cache().addSamples(key, tone(korv::kMixRate * 4, 110.0 * (i + 1)));
    beds.push_back(audio->add(key, true, 0.4f));
    beds.back()->play();
  }
  audio->cache().addSamples("sfx", tone(kBlock, 880));
  // Each iteration adds 16 new one-shots one block long, then updates and advances by one block's
  // length, so the items counted are mixed frames.
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) audio->play("sfx", 0.3f);
    audio->update();
    audio->advance(blockMs);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_MixBedsAndOneShots);

}  // namespace
