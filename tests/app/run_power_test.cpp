// Cores, buffs, the shield and the HUD seen from outside: runner set-ups on the real program,
// read back through the state dump.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_program.h"

using korv::test::ProgramRun;
using korv::test::runProgram;
using nlohmann::json;

namespace {

TEST(PowerRun, CoreUnderTheShipIsCollectedAndShowsInTheHud) {
  // The ship is placed at 400,300, so the firerate core 28 px to its right is under it and is
  // picked up in the next frame. The multishot core far away stays. Setting 2 hit points leaves
  // room for a repair.
  ProgramRun r = runProgram(
      "scene start play\nframes 2\n"
      "test player 400 300\n"
      "test core firerate 428 300\n"
      "test core multishot 700 500\n"
      "test hp 2\n"
      "frames 1\n"
      "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const json& p = r.dumps.at(0)["play"];
  // Only the far multishot core is left on the field.
  ASSERT_EQ(p["cores"].size(), 1u);
  EXPECT_EQ(p["cores"][0]["kind"], "multishot");
  EXPECT_GT(p["buffs"]["firerateUntil"].get<double>(), 8000);
  EXPECT_EQ(p["buffs"]["ricochetUntil"], 0);
  EXPECT_EQ(p["surge"]["radius"], 48);
  EXPECT_EQ(p["surge"]["ready"], false);

  const json& hud = p["hud"];
  // Only the buff just collected gets a bar; ricochet, which was never collected, has none.
  EXPECT_EQ(hud["hudState"]["buffBars"].size(), 1u);
  EXPECT_EQ(hud["hudState"]["buffBars"][0]["kind"], "firerate");
  EXPECT_EQ(hud["cursorY"], 146);
  EXPECT_EQ(hud["scoreText"]["text"], "0");
  EXPECT_EQ(hud["scoreText"]["color"], "#e8f4ff");
  // The repair line shows while the ship is set below its full 3 hit points.
  EXPECT_EQ(hud["repairReadyText"]["visible"], true);
  EXPECT_EQ(hud["repairReadyText"]["x"], 110);
  EXPECT_EQ(hud["surgeReadyText"]["visible"], false);
}

TEST(PowerRun, FiveKillsWithAllBuffsChargeAndDeployTheShield) {
  // The ship sits at 1 hit point with every buff on for 30 s and fires right along y 360 into six
  // chasers placed in a line. Dumps at 1.5 s and 3 s catch the shield charging and then up.
  ProgramRun r = runProgram(
      "frames 120\nscene start play\nframes 2\n"
      "test player 400 360\n"
      "test hp 1\n"
      "test buff all 30000\n"
      "test enemy chaser 600 360\ntest enemy chaser 700 360\ntest enemy chaser 800 360\n"
      "test enemy chaser 900 360\ntest enemy chaser 1000 360\ntest enemy chaser 1100 360\n"
      "key down ArrowRight\n"
      "ms 1500\n"
      "dump\n"
      "ms 1500\n"
      "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& charging = r.dumps[0]["play"];
  EXPECT_EQ(charging["surge"]["charging"], true) << charging["surge"];
  // While the shield charges, its radius grows past the 48 it has at rest.
  EXPECT_GT(charging["surge"]["radius"].get<double>(), 48);
  EXPECT_EQ(charging["hud"]["surgeReadyText"]["text"], "SHIELD CHARGING");

  const json& up = r.dumps[1];
  const json& p = up["play"];
  EXPECT_GT(p["surge"]["activeMs"].get<double>(), 0) << p["surge"];
  EXPECT_EQ(p["surge"]["radius"], 42);
  // Deploying the shield brought the ship back from 1 to its full 3 hit points.
  EXPECT_EQ(p["playerHp"], 3);
  EXPECT_EQ(p["hud"]["surgeReadyText"]["text"], "SHIELD UP");
  EXPECT_EQ(p["hud"]["surgeReadyText"]["color"], "#ffffff");
  const json& music = up["audio"]["music"];
  EXPECT_DOUBLE_EQ(music["shieldDuck"].get<double>(), 0.38);
  bool bed = false;
  // Searches all the music beds for one with the key bgm_shield.
  for (const json& b : music["beds"]) bed = bed || b["key"] == "bgm_shield";
  EXPECT_TRUE(bed) << music["beds"];
}

TEST(PowerRun, ShieldSetUpDeploysForTheGivenTime) {
  ProgramRun r = runProgram(
      "frames 120\nscene start play\nframes 2\n"
      "test player 400 360\ntest hp 1\n"
      "test enemy brute 420 360\ntest enemy chaser 900 360\n"
      "test shield 60000\nms 20000\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const json& p = r.dumps.at(0)["play"];
  // Deployed as a full charge does (full hit points, the enemy inside gone), then held up.
  EXPECT_NEAR(p["surge"]["activeMs"].get<double>(), 40000, 20) << p["surge"];
  EXPECT_EQ(p["surge"]["radius"], 42);
  EXPECT_EQ(p["playerHp"], 3);
  EXPECT_EQ(p["hud"]["surgeReadyText"]["text"], "SHIELD UP");
  bool bed = false;
  for (const json& b : r.dumps[0]["audio"]["music"]["beds"]) bed = bed || b["key"] == "bgm_shield";
  EXPECT_TRUE(bed);

  // A zero, negative, NaN or missing duration each stops the script with exit code 2.
  for (const char* bad : {"test shield 0", "test shield -5", "test shield nan", "test shield"}) {
    ProgramRun b = runProgram(std::string("scene start play\nframes 2\n") + bad + "\n");
    EXPECT_EQ(b.code, 2) << bad;
  }
}

TEST(PowerRun, ABadSetUpStopsTheScript) {
  ProgramRun r = runProgram("scene start play\nframes 2\ntest core plasma 1 2\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("plasma"), std::string::npos) << r.err;
}

}  // namespace
