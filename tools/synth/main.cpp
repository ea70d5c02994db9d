// korv_synth: renders the game's 22 sounds from their recipes, levels them, encodes them as
// MP3 and checks the decoded files. Usage: korv_synth OUT_DIR [--wav] [--only KEY]
// Writes OUT_DIR/<key>.mp3, OUT_DIR/prompts/<key>.txt and OUT_DIR/prompts/INDEX.txt, and
// prints per sound its length, loudness, decoded peak and (beds) loop-point step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "synth/analysis.h"
#include "synth/codec.h"
#include "synth/recipes.h"

namespace korv::synth {
namespace {

// Effects are levelled by their loudest 400 ms, beds by integrated loudness.
constexpr double kEffectTarget = -16.0;  // LUFS, max momentary
constexpr double kBedTarget = -18.0;     // LUFS, integrated
constexpr double kPeakCeiling = -1.0;    // dBFS, decoded sample peak must stay below
constexpr double kPeakAim = -1.5;        // dBFS, pre-encode limit leaving room for the codec
constexpr double kMaxLimitDb = 8.0;      // most an effect's transient may be limited

struct Result {
  double seconds, lufs, peak, wrap, gainDb, renderMs;
  bool peakLimited;
};

bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(f);
}

void writeWav(const std::filesystem::path& path, const Stereo& s) {
  std::vector<int16_t> pcm(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    pcm[2 * i] = int16_t(std::lround(std::clamp(s.l[i], -1.0f, 1.0f) * 32767.0f));
    pcm[2 * i + 1] = int16_t(std::lround(std::clamp(s.r[i], -1.0f, 1.0f) * 32767.0f));
  }
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  uint32_t bytes = uint32_t(pcm.size() * 2);
  std::string h = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(kRate) +
                  u32(kRate * 4) + u16(4) + u16(16) + "data" + u32(bytes);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(h.data(), std::streamsize(h.size()));
  f.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
}

// Levels, encodes and verifies one sound; lowers the gain when the decoded peak overshoots.
bool produce(const Recipe& r, const std::filesystem::path& out, bool wav, Result& res) {
  auto t0 = std::chrono::steady_clock::now();
  Stereo s = r.render();
  res.renderMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  bool bed = r.kind == Kind::Bed;
  double lufs = bed ? integratedLufs(s) : maxMomentaryLufs(s);
  double gainDb = (bed ? kBedTarget : kEffectTarget) - lufs;
  // Beds are only turned down for their peaks; effects may lose up to kMaxLimitDb of a
  // transient in the limiter to reach the common loudness.
  double over = gainDb - (kPeakAim - peakDb(s));
  res.peakLimited = over > (bed ? 0.0 : kMaxLimitDb);
  if (over > 0.0) gainDb -= bed ? over : std::max(0.0, over - kMaxLimitDb);
  double ceilingDb = kPeakAim;
  std::filesystem::path mp3 = out / (std::string(r.key) + ".mp3");
  Stereo decoded;
  for (int attempt = 0; attempt < 6; ++attempt) {
    Stereo levelled = s;
    applyGain(levelled, dbToGain(gainDb));
    if (!bed) limitPeaks(levelled, dbToGain(ceilingDb));
    std::vector<uint8_t> bytes = encodeMp3(levelled, bed ? 160 : 192, bed);
    int rate = 0;
    if (bytes.empty() || !writeFile(mp3, bytes.data(), bytes.size()) ||
        !decodeMp3File(mp3.string(), decoded, rate) || rate != kRate) {
      std::fprintf(stderr, "korv_synth: %s: encode or decode failed\n", r.key);
      return false;
    }
    if (decoded.size() != s.size()) {
      std::fprintf(stderr, "korv_synth: %s: decoded %zu frames, rendered %zu\n", r.key,
                   decoded.size(), s.size());
      return false;
    }
    double excess = peakDb(decoded) - (kPeakCeiling - 0.2);
    if (excess <= 0.0 && attempt < 3 && !res.peakLimited) {
      // The codec's low pass and the limiter take a little loudness; make it up, measured on
      // the decoded file.
      double miss =
          (bed ? kBedTarget - integratedLufs(decoded) : kEffectTarget - maxMomentaryLufs(decoded));
      if (std::fabs(miss) > 0.1) {
        gainDb += miss;
        continue;
      }
    }
    if (excess <= 0.0) break;
    (bed ? gainDb : ceilingDb) -= excess + 0.1;
  }
  res.seconds = double(s.size()) / kRate;
  res.lufs = bed ? integratedLufs(decoded) : maxMomentaryLufs(decoded);
  res.peak = peakDb(decoded);
  res.wrap = bed ? wrapStepRatio(decoded) : 0.0;
  res.gainDb = gainDb;
  if (wav) writeWav(out / (std::string(r.key) + ".wav"), decoded);
  return res.peak < kPeakCeiling;
}

bool writeNotes(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::string index =
      "The game's 22 sounds, all rendered at build time by korv_synth (tools/synth) from "
      "recipes in code.\nEffects are levelled to " +
      std::to_string(int(kEffectTarget)) + " LUFS (loudest 400 ms), beds to " +
      std::to_string(int(kBedTarget)) + " LUFS integrated; peaks stay below -1 dBFS.\n\n";
  bool ok = true;
  for (const auto* list : {&effectRecipes(), &bedRecipes()}) {
    for (const Recipe& r : *list) {
      index +=
          std::string(r.key) + (r.kind == Kind::Bed ? " (music, loop): " : ": ") + r.summary + "\n";
      std::string text = std::string(r.key) + "\n\n" + r.notes + "\n";
      ok &= writeFile(dir / (std::string(r.key) + ".txt"), text.data(), text.size());
    }
  }
  return ok && writeFile(dir / "INDEX.txt", index.data(), index.size());
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korv_synth OUT_DIR [--wav] [--only KEY]\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  bool wav = false;
  std::string only;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--wav")) wav = true;
    if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
  }
  std::filesystem::create_directories(out);
  if (!writeNotes(out / "prompts")) return 1;
  auto start = std::chrono::steady_clock::now();
  std::printf("%-14s %7s %8s %8s %7s %6s %8s\n", "key", "sec", "LUFS", "peak", "gain", "wrap",
              "render");
  bool ok = true;
  for (const auto* list : {&effectRecipes(), &bedRecipes()}) {
    for (const Recipe& r : *list) {
      if (!only.empty() && only != r.key) continue;
      Result res{};
      bool good = produce(r, out, wav, res);
      ok &= good;
      std::printf("%-14s %7.3f %8.2f %8.2f %7.2f %6.2f %6.0fms%s%s\n", r.key, res.seconds, res.lufs,
                  res.peak, res.gainDb, res.wrap, res.renderMs,
                  res.peakLimited ? " peak-limited" : "", good ? "" : " FAILED");
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("korv_synth: %.2f s\n", secs);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace korv::synth

int main(int argc, char** argv) {
  return korv::synth::run(argc, argv);
}
