// Walls and zippers seen from outside: runner scripts on the real program, read back through
// the state dump (with the sounds each step played).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_program.h"

using korv::test::ProgramRun;
using korv::test::runProgram;
using nlohmann::json;

namespace {

// Sounds load with the loading scene; then a fresh run.
const std::string kStart = "frames 120\nscene start play\nframes 2\n";

// Counts the entries of the dump's audio.played list whose key matches; the json-to-string
// comparison yields a bool that adds as 0 or 1, so two plays of one sound in a step count 2.
int playedCount(const json& dump, const std::string& key) {
  int n = 0;
  for (const json& p : dump["audio"]["played"]) n += p["key"] == key;
  return n;
}

}  // namespace

TEST(WallsRun, GrantsStockAndDropsAWallBehindTheShip) {
  // The score steps grant walls: at 5000 the first dump shows one wall in stock, and at 16000
  // stock reaches 3 while the second dump hears only one pickup. The player is then set on hex (8,
  // 2), moved right for two frames, and Space drops a wall.
  ProgramRun r = runProgram(kStart +
                            "test score 5000\nframes 1\ndump\n"
                            "test score 16000\nframes 1\ndump\n"
                            // hex (8, 2); fly right a little, then Space
                            "test player 408 353.33\n"
                            "key down KeyD\nframes 2\nkey up KeyD\nframes 1\n"
                            "key down Space\nframes 30\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 3u);
  const json& first = r.dumps[0];
  EXPECT_EQ(first["play"]["wallStock"], 1);
  EXPECT_EQ(first["play"]["wallsGranted"], 1);
  EXPECT_EQ(playedCount(first, "pickup"), 1);
  const json& more = r.dumps[1];
  EXPECT_EQ(more["play"]["wallStock"], 3);
  EXPECT_EQ(playedCount(more, "pickup"), 1) << "one sound for two walls";

  const json& placed = r.dumps[2];
  ASSERT_EQ(placed["play"]["walls"].size(), 1u);
  const json& wall = placed["play"]["walls"][0];
  EXPECT_EQ(wall["q"], 7) << "upper-left of the ship's hex";
  EXPECT_EQ(wall["r"], 2);
  // The wall appears on the first of the 30 frames after Space, so its 90000 ms life has lost 29
  // frames of 1000/60 ms: 90000 - 483.33 = 89516.67.
  EXPECT_NEAR(wall["lifeMs"].get<double>(), 90000 - 29 * 1000.0 / 60, 1e-6);
  EXPECT_EQ(placed["play"]["wallStock"], 2);
  EXPECT_EQ(playedCount(placed, "repair"), 1);
  EXPECT_EQ(playedCount(placed, "pickup"), 0);
}

TEST(ZippersRun, FlyingOntoAZipperBoostsTheShipAndBringsAnother) {
  // A zipper is placed on hex (10, 1) and one frame runs; then 20 idle frames pass and 40 frames
  // with D held fly the ship onto it.
  ProgramRun r = runProgram(kStart +
                            "test elapsed 40000\n"
                            "test player 408 353.33\n"
                            "test zipper 10 1\n"
                            "frames 1\ndump\n"
                            "frames 20\n"
                            "key down KeyD\nframes 40\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& spawned = r.dumps[0];
  ASSERT_EQ(spawned["play"]["zippers"].size(), 1u);
  const json& z = spawned["play"]["zippers"][0];
  EXPECT_EQ(z["q"], 10);
  EXPECT_EQ(z["r"], 1);
  EXPECT_EQ(z["playerOn"], false);
  // After the single frame the zipper has aged exactly one frame, 1000/60 ≈ 16.67 ms.
  EXPECT_NEAR(z["ageMs"].get<double>(), 1000.0 / 60, 1e-9);
  EXPECT_EQ(playedCount(spawned, "zipper_spawn"), 1);
  EXPECT_GT(spawned["play"]["zipperSpawnMs"].get<double>(), 0);

  const json& boosted = r.dumps[1];
  EXPECT_EQ(playedCount(boosted, "zipper_boost"), 1);
  EXPECT_GE(playedCount(boosted, "zipper_spawn"), 1) << "a replacement comes out at once";
  const json& zippers = boosted["play"]["zippers"];
  ASSERT_GE(zippers.size(), 1u);
  // The zipper that gave the boost is gone from (10, 1), so any zipper still listed stands on
  // another hex.
  for (const json& other : zippers) EXPECT_FALSE(other["q"] == 10 && other["r"] == 1);
  // The boost multiplies a horizontal speed of 220 by 1.28, giving 281.6.
  EXPECT_NEAR(boosted["play"]["player"]["vx"].get<double>(), 220 * 1.28, 1e-3);
  EXPECT_EQ(boosted["play"]["buffs"]["speedStacks"], 1);
}

TEST(FloorRun, TestCommandsCheckTheirArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"test wallstock 2.5", "test wallstock N"},
      {"test wall 0 0", "no wall can stand on hex 0 0"},
      {"test zipper x 2", "test zipper Q R"},
  };
  for (auto [line, message] : cases) {
    // Each line runs in a fresh program with no loading frames; a refused test command must end
    // the run with exit code 2 and a stderr message naming the expected form.
    ProgramRun r = runProgram("scene start play\nframes 1\n" + std::string(line) + "\n");
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_NE(r.err.find(message), std::string::npos) << line << ": " << r.err;
  }
}
