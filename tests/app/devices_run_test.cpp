// Devices coming and going in the middle of a run, in the real program: a gamepad unplugged
// with its stick held and plugged in again, and the window squeezed to 1 x 1 and back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/run_program.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

/// Width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  auto be = [&](int at) {
    return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
  };
  return {be(16), be(20)};
}

TEST(DevicesRun, PadReplugAndATinyWindowLeaveTheRunWhole) {
  const fs::path dir = korv::test::freshTempDir("devices");
  const std::string tiny = (dir / "tiny.png").string(), back = (dir / "back.png").string();
  const auto r = korv::test::runProgram(
      korv::test::kStartRun +
          "pad connect\nframes 2\n"
          "pad axis 0 1\nframes 30\ndump\n"  // flying right
          "pad disconnect\nframes 30\ndump\n"
          "pad connect\nframes 2\npad button 9 1\nframes 1\npad button 9 0\n"  // Start
          "pad axis 0 -1\nframes 30\ndump\n"                                   // left
          "resize 1 1\nframes 30\nscreenshot " +
          tiny + "\ndump\n" + "resize 1280 720\nframes 30\nscreenshot " + back + "\ndump\n",
      "--seed 3 --data-dir " + (dir / "data").string());
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 5u) << r.out;
  auto play = [&](int i) -> const json& { return r.dumps[i]["play"]; };
  auto x = [&](int i) { return play(i)["player"]["x"].get<double>(); };

  EXPECT_GT(play(0)["player"]["vx"].get<double>(), 0);
  // Unplugged with the stick held right: the run pauses and the ship stands.
  EXPECT_TRUE(play(1)["isPaused"].get<bool>());
  EXPECT_NEAR(x(1), x(0), 5.0);
  // Plugged in again and unpaused with Start, the pad steers as before.
  EXPECT_LT(play(2)["player"]["vx"].get<double>(), 0);
  EXPECT_LT(x(2), x(1) - 50);

  // At 1 x 1 the run goes on inside its smallest arena; back at full size all is drawn again.
  EXPECT_EQ(r.dumps[3]["view"]["width"], 1);
  EXPECT_EQ(pngSize(tiny), std::make_pair(1, 1));
  EXPECT_EQ(pngSize(back), std::make_pair(1280, 720));
  EXPECT_EQ(play(4)["arena"], json({{"width", 1280.0}, {"height", 720.0}}));
  for (int i = 3; i < 5; ++i) {
    for (const json& e : play(i)["enemies"]) {
      EXPECT_TRUE(std::isfinite(e["x"].get<double>()) && std::isfinite(e["y"].get<double>()));
    }
    EXPECT_GT(play(i)["elapsedMs"].get<double>(), play(i - 1)["elapsedMs"].get<double>() + 400);
    EXPECT_EQ(play(i)["playerHp"], play(0)["playerHp"]);
    EXPECT_FALSE(play(i)["gameOver"].get<bool>());
  }
  fs::remove_all(dir);
}

}  // namespace
