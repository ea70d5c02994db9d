// Decoding the game's sound set at start: all 22 generated MP3s into the mixer's format, as
// the loading screen's worker does, one after another. Reads the files the build generated
// (${build}/generated/audio, or $KORV_AUDIO_DIR); skips when they are not there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/audio_cache.h"

namespace {

namespace fs = std::filesystem;

const char* const kKeys[] = {
    "shoot",   "hit",      "kill",          "pickup",       "hurt",       "death",
    "siphon",  "surge",    "shield_charge", "shield_warn",  "repair",     "heal",
    "pause",   "unpause",  "zipper_spawn",  "zipper_boost", "bgm_splash", "bgm_low",
    "bgm_mid", "bgm_high", "bgm_death",     "bgm_shield"};

struct SoundFile {
  std::string key;
  std::vector<uint8_t> bytes;
};

fs::path audioDir() {
  if (const char* env = std::getenv("KORV_AUDIO_DIR")) return env;
  // The benchmark lives in ${build}/bench.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path().parent_path() / "generated" / "audio";
}

// Every file of the set, or none when one is missing.
const std::vector<SoundFile>& soundSet() {
  static const std::vector<SoundFile> files = [] {
    std::vector<SoundFile> out;
    fs::path dir = audioDir();
    for (const char* key : kKeys) {
      std::ifstream in(dir / (std::string(key) + ".mp3"), std::ios::binary);
      if (!in) return std::vector<SoundFile>{};
      out.push_back({key, {std::istreambuf_iterator<char>(in), {}}});
    }
    return out;
  }();
  return files;
}

void skipWithoutFiles(benchmark::State& state) {
  state.SkipWithError(("no generated sound set in " + audioDir().string() +
                       " (build korv_sounds, or set KORV_AUDIO_DIR)")
                          .c_str());
}

// The whole set, as the loading screen decodes it.
void BM_DecodeSoundSet(benchmark::State& state) {
  const auto& files = soundSet();
  if (files.empty()) return skipWithoutFiles(state);
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    korv::AudioCache cache;
    for (const SoundFile& f : files)
      if (!cache.addFromBytes(f.key, f.bytes.data(), f.bytes.size()))
        return state.SkipWithError(("cannot decode " + f.key).c_str());
    frames = 0;
    for (const SoundFile& f : files) frames += cache.frames(f.key);
    bytes = 0;
    for (const SoundFile& f : files) bytes += f.bytes.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["audio_s"] = static_cast<double>(frames) / korv::kMixRate;
}
BENCHMARK(BM_DecodeSoundSet)->Unit(benchmark::kMillisecond);

// One file at a time, to see where the time goes.
void BM_DecodeFile(benchmark::State& state) {
  const auto& files = soundSet();
  if (files.empty()) return skipWithoutFiles(state);
  const SoundFile& f = files[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    korv::AudioCache cache;
    benchmark::DoNotOptimize(cache.addFromBytes(f.key, f.bytes.data(), f.bytes.size()));
  }
  state.SetLabel(f.key);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_DecodeFile)->DenseRange(0, 21)->Unit(benchmark::kMillisecond);

}  // namespace
