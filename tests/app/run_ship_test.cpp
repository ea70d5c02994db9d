// The ship and its gun seen from outside: runner scripts on the real program, read back
// through the state dump.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/run_program.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using korv::test::ProgramRun;
using korv::test::runProgram;

}  // namespace

TEST(ShipRun, PlacedShipFlysWithTheKeysAndFiresWhileAiming) {
  // The ship is placed at 300,200 and dumped once before any key. Then KeyD moves it right while
  // ArrowDown aims down for 31 frames.
  ProgramRun r = runProgram(
      "scene start play\nframes 2\n"
      "test player 300 200\n"
      "frames 1\n"
      "dump\n"
      "key down KeyD\n"
      "key down ArrowDown\n"
      "frames 31\n"
      "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& a = r.dumps[0]["play"];
  EXPECT_FLOAT_EQ(a["player"]["x"].get<float>(), 300);
  EXPECT_FLOAT_EQ(a["player"]["y"].get<float>(), 200);
  EXPECT_EQ(a["playerHp"], 3);
  EXPECT_EQ(a["isAiming"], false);
  EXPECT_TRUE(a["projectiles"].empty());

  const json& b = r.dumps[1]["play"];
  // 30 frames of movement at 220 px/s: the velocity set in the first frame moves from the next.
  EXPECT_NEAR(b["player"]["x"].get<float>(), 300 + 220 * 0.5, 0.01);
  EXPECT_FLOAT_EQ(b["player"]["vx"].get<float>(), 220);
  EXPECT_FLOAT_EQ(b["playerTravel"]["x"].get<float>(), 1);
  EXPECT_EQ(b["isAiming"], true);
  // The angle is π/2 for aiming down because y grows downward.
  EXPECT_NEAR(b["aimAngle"].get<double>(), M_PI / 2, 1e-6);
  // Shots fired in frames 1, 13 and 25 mean the gun fires once every 12 frames, or 200 ms at 60
  // frames a second.
  ASSERT_EQ(b["projectiles"].size(), 3u) << "frames 1, 13 and 25 of 31";
  const json& shot = b["projectiles"][0];
  EXPECT_EQ(shot["style"], "normal");
  EXPECT_FLOAT_EQ(shot["vy"].get<float>(), 560);
  EXPECT_EQ(shot["radius"], 5);
  EXPECT_EQ(shot["ricochet"], false);
  EXPECT_EQ(shot["pierce"], false);
  EXPECT_EQ(shot["damage"], 1);
  EXPECT_TRUE(shot["hitEnemies"].is_null());
  // The first shot ages in the frame it is fired, so it has lost all 31 frames: 900 − 516.7 ≈
  // 383.3 ms left.
  EXPECT_NEAR(shot["life"].get<double>(), 900 - 31 * 1000.0 / 60, 1e-6);
  EXPECT_GT(b["fireCooldownMs"].get<double>(), 0);
}

TEST(ShipRun, PadSticksMoveAndAimOverTheKeyboard) {
  ProgramRun r = runProgram(
      "scene start play\nframes 2\n"
      "pad connect\n"
      "key down KeyA\n"
      "pad axis 0 0.6\n"
      "pad axis 3 -1\n"
      "frames 2\n"
      "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  const json& p = r.dumps[0]["play"];
  // The stick's 0.6 gives 0.6 × 220 = 132 px/s to the right, overriding the held A key.
  EXPECT_NEAR(p["player"]["vx"].get<float>(), 0.6 * 220, 1e-3) << "the stick, not A";
  // Axis 3 at −1 aims straight up, at −π/2.
  EXPECT_NEAR(p["aimAngle"].get<double>(), -M_PI / 2, 1e-6);
  EXPECT_EQ(p["isAiming"], true);
}

TEST(ShipRun, TestPlayerNeedsTwoNumbers) {
  ProgramRun r = runProgram("scene start play\nframes 2\ntest player 1\n");
  EXPECT_EQ(r.code, 2);
  // The error text names the usage that was expected.
  EXPECT_NE(r.err.find("test player X Y"), std::string::npos) << r.err;
}

TEST(ShipRun, AHitThenARepairPressTurnsTheGunOff) {
  // The chaser is placed on the ship, which hits it within one frame. The ship is then moved
  // clear, repairs with ShiftLeft and aims right for 10 frames.
  ProgramRun r = runProgram(
      "scene start play\nframes 2\n"
      "test enemy chaser 640 360\n"
      "frames 1\n"
      "dump\n"
      "test player 100 100\n"
      "key press ShiftLeft\n"
      "key down ArrowRight\n"
      "frames 10\n"
      "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& hit = r.dumps[0]["play"];
  EXPECT_EQ(hit["playerHp"], 2);
  EXPECT_DOUBLE_EQ(hit["invulnMs"].get<double>(), 1575);

  const json& fixed = r.dumps[1]["play"];
  EXPECT_EQ(fixed["playerHp"], 3);
  const double frame = 1000.0 / 60;
  // Both timers start at the repair press and count down in each of the 10 frames, so 1600 − 166.7
  // ≈ 1433.3 ms and 4500 − 166.7 ≈ 4333.3 ms.
  EXPECT_NEAR(fixed["gunDisableMs"].get<double>(), 1600 - 10 * frame, 1e-6);
  EXPECT_NEAR(fixed["repairCooldownMs"].get<double>(), 4500 - 10 * frame, 1e-6);
  EXPECT_EQ(fixed["isAiming"], true);
  // The ship is aiming, yet no shot is fired while the gun is disabled.
  EXPECT_TRUE(fixed["projectiles"].empty()) << "no shots while the gun is off";
}
