// The GPU drawing path against the software renderer on the real program: each screen is
// drawn both ways from the same seeded script (the GPU one in a hidden window on whatever
// GL the machine has, Mesa's llvmpipe here) and must match within a small mean difference,
// with the differences only along edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/render/png.h"
#include "support/frame_compare.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using korv::test::ProgramRun;

struct Screen {
  const char* name;
  std::string script;  // ends where the screenshot is taken
};

void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.name;
}

const std::string kPlay = korv::test::kStartRun + "frames 60\n";

// The open console full of lines far wider than the largest texture (16384 px on llvmpipe),
// and an input line as wide.
std::string longLines() {
  const std::string wide(4000, 'W');
  std::string script = kPlay;
  for (int i = 0; i < 8; ++i) script += "console echo " + wide + "\n";
  return script + "key press ArrowUp\nframes 5\n";  // the last line back in the input line
}

const Screen kScreens[] = {
    {"loading", "frames 1\n"},
    {"title", "frames 40\n"},
    {"options", "frames 40\nkey press ArrowLeft\nframes 1\nkey press Enter\nframes 40\n"},
    {"read", "frames 40\nkey press ArrowRight\nframes 1\nkey press Enter\nframes 40\n"},
    {"play", kPlay},
    {"pause", kPlay + "key press Escape\nframes 30\n"},
    {"console", kPlay + "key press Backquote\nframes 20\n"},
    // Late in a run: high level, a crowd of every enemy, walls, a zipper, cores and buffs.
    {"late", kPlay +
                 "test elapsed 540000\ntest score 123456\ntest wallstock 3\ntest wall 2 1\n"
                 "test zipper -2 1\ntest core multishot 500 300\ntest buff all 8000\n"
                 "test enemy chaser 300 200\ntest enemy brute 900 500\ntest enemy dasher 400 500\n"
                 "test enemy zigzag 800 200\ntest enemy tank 1000 300\nframes 90\n"},
    {"results", kPlay + "test hp 1\nms 25000\n"},
    {"long_lines", longLines()},
};

// The screenshot of `screen` drawn by `renderer`, and the dumped renderer name.
std::string shoot(const Screen& screen, const std::string& renderer, const fs::path& png,
                  std::string& reported) {
  // The dump goes to a file: console replies may come first on stdout.
  const fs::path dump = fs::path(png).replace_extension(".json");
  ProgramRun r = korv::test::runProgram(
      screen.script + "screenshot " + png.string() + "\ndump " + dump.string() + "\n",
      "--seed 5 --renderer " + renderer);
  if (r.code != 0) return "exit " + std::to_string(r.code) + ": " + r.err;
  reported = nlohmann::json::parse(std::ifstream(dump), nullptr, false)["view"]["renderer"];
  return {};
}

}  // namespace

void expectMatch(const korv::Image& cpu, const korv::Image& gpu) {
  korv::test::FrameDiff d = korv::test::compareFrames(cpu, gpu);
  ASSERT_TRUE(d.sameSize);
  for (double m : d.mean) EXPECT_LE(m, korv::test::kMeanTolerance) << korv::test::describe(d);
  EXPECT_EQ(d.offEdge, 0) << korv::test::describe(d);
  std::printf("%s\n", korv::test::describe(d).c_str());
}

class GpuScreen : public testing::TestWithParam<Screen> {};

TEST_P(GpuScreen, MatchesTheSoftwareRenderer) {
  const Screen& s = GetParam();
  fs::path dir = korv::test::freshTempDir(std::string("gpu-") + s.name);
  fs::path cpuPng = dir / "cpu.png", gpuPng = dir / "gpu.png";
  std::string cpuName, gpuName;
  ASSERT_EQ(shoot(s, "cpu", cpuPng, cpuName), "");
  ASSERT_EQ(shoot(s, "gpu", gpuPng, gpuName), "");
  EXPECT_EQ(cpuName, "cpu");
  ASSERT_EQ(gpuName, "gpu") << "no GPU path in a hidden window";
  auto cpu = korv::readPng(cpuPng.string()), gpu = korv::readPng(gpuPng.string());
  ASSERT_TRUE(cpu && gpu);
  expectMatch(*cpu, *gpu);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, GpuScreen, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

int anchorSceneMain(int argc, char** argv);  // bench/anchor_scene.cpp

// The benchmark's worst-case arena frame (500 haloed enemies, shots, bursts) both ways.
TEST(GpuAnchorScene, MatchesTheSoftwareRenderer) {
  fs::path dir = korv::test::freshTempDir("gpu-anchor");
  for (const char* renderer : {"cpu", "gpu"}) {
    std::string png = (dir / (std::string(renderer) + ".png")).string();
    std::vector<std::string> args = {"anchor_scene", "--frames", "4", "--renderer", renderer,
                                     "--screenshot", png};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    int code = anchorSceneMain(int(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << renderer;
  }
  auto cpu = korv::readPng((dir / "cpu.png").string()), gpu = korv::readPng((dir / "gpu.png").string());
  ASSERT_TRUE(cpu && gpu);
  expectMatch(*cpu, *gpu);
}
