// Text rendering cost: a per-frame score read-out, a wrapped paragraph with a drop shadow,
// and a glowing title, with warm glyph caches (the steady state in the game).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/text/text.h"

namespace {

namespace fs = std::filesystem;
using namespace korv;

// The fonts live in assets/fonts of the source tree: found from KORV_SOURCE_DIR, or by
// walking up from the working directory and from the executable.
fs::path fontsDir() {
  // Search starts in order: KORV_SOURCE_DIR if set, the working directory, then the executable's
  // directory; the first that has the Orbitron file at or above it wins.
  std::vector<fs::path> starts;
  if (const char* env = std::getenv("KORV_SOURCE_DIR")) starts.emplace_back(env);
  starts.push_back(fs::current_path());
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) starts.push_back(exe.parent_path());
  for (fs::path p : starts) {
    for (; !p.empty(); p = p.parent_path()) {
      if (fs::exists(p / "assets/fonts/Orbitron_700Bold.ttf")) return p / "assets/fonts";
      // The root's parent is the root itself, so without this break the walk would never end.
      if (p == p.root_path()) break;
    }
  }
  // Empty when no start has the fonts.
  return {};
}

FontLibrary& fonts() {
  // Built once on first use and shared by every benchmark; a file that fails to open gives an
  // empty byte range, and each benchmark skips when fontCount() is zero.
  static FontLibrary lib = [] {
    FontLibrary l;
    fs::path dir = fontsDir();
    auto load = [&](const char* family, int weight, const char* file) {
      std::ifstream in(dir / file, std::ios::binary);
      l.addFont(family, weight,
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    };
    load("Exo 2", 600, "Exo2_600SemiBold.ttf");
    load("Orbitron", 700, "Orbitron_700Bold.ttf");
    return l;
  }();
  return lib;
}

// Shared by the score, title and layout benchmarks.
TextStyle scoreStyle() {
  TextStyle s;
  s.fontFamily = "Orbitron, sans-serif";
  s.fontWeight = 700;
  s.fontSize = 30;
  s.color = 0xE8F4FF;
  s.letterSpacing = 2;
  s.shadow = {0, 2, 0x03050A, 1, 3, false, true};
  return s;
}

void BM_ScoreText(benchmark::State& state) {
  if (fonts().fontCount() == 0) return state.SkipWithError("fonts not found");
  TextStyle s = scoreStyle();
  float scale = float(state.range(0));
  int score = 123456;
  // score += 37 makes a new string each iteration, as a live read-out would; Arg is the render
  // scale, 1 and 2.
  for (auto _ : state) {
    RenderedText r = renderText(fonts(), std::to_string(score += 37), s, scale);
    benchmark::DoNotOptimize(r.image.pixels.data());
  }
}
BENCHMARK(BM_ScoreText)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_WrappedParagraphWithGlow(benchmark::State& state) {
  if (fonts().fontCount() == 0) return state.SkipWithError("fonts not found");
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = 600;
  s.fontSize = 21;
  s.color = 0xFFD56A;
  s.align = TextAlign::Center;
  s.lineSpacing = 10;
  // The paragraph wraps at a width of 420 with centred lines, so line breaking is timed along with
  // the glyphs.
  s.wordWrapWidth = 420;
  s.shadow = {0, 0, 0x2A1A00, 1, 12, true, true};
  const char* text =
      "Connect a gamepad or press any key to continue. The stick steers the ship, the "
      "triggers fire, and Y drops a wall behind you when you have one.";
  for (auto _ : state) {
    RenderedText r = renderText(fonts(), text, s, 1);
    benchmark::DoNotOptimize(r.image.pixels.data());
  }
}
BENCHMARK(BM_WrappedParagraphWithGlow)->Unit(benchmark::kMicrosecond);

void BM_GlowTitle(benchmark::State& state) {
  if (fonts().fontCount() == 0) return state.SkipWithError("fonts not found");
  // Same family and weight as the score, larger and without letter spacing, with its own shadow.
  TextStyle s = scoreStyle();
  s.fontSize = 72;
  s.letterSpacing = 0;
  s.shadow = {0, 0, 0x2EC8E8, 1, 18, true, true};
  for (auto _ : state) {
    RenderedText r = renderText(fonts(), "KORVANITE", s, 1);
    benchmark::DoNotOptimize(r.image.pixels.data());
  }
}
BENCHMARK(BM_GlowTitle)->Unit(benchmark::kMicrosecond);

void BM_LayoutOnly(benchmark::State& state) {
  if (fonts().fontCount() == 0) return state.SkipWithError("fonts not found");
  TextStyle s = scoreStyle();
  // Layout without rasterising, keeping only the measured width, to separate layout cost from
  // drawing.
  for (auto _ : state) benchmark::DoNotOptimize(layoutText(fonts(), "SCORE 1,234,567", s).width);
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
