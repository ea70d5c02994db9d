// Enemies, score and the run's end seen from outside: runner scripts on the real program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run_program.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using korv::test::ProgramRun;

// Starts a run from the title, then runs the script headless with a fixed seed unless other
// arguments are given.
ProgramRun runScript(const std::string& script, const std::string& args = "--seed 11") {
  // Every caller in this file passes only a script, so each run uses seed 11; a caller that passes
  // its own arguments also replaces the seed.
  return korv::test::runProgram(korv::test::kStartRun + script, args);
}

// Puts a comma before each digit whose count of digits from it to the end is a multiple of three.
// For example, 3000000000 has 10 digits, so commas go before indexes 1, 4 and 7, giving
// "3,000,000,000".
std::string withCommas(long long n) {
  std::string d = std::to_string(n), out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

// The run is over, the results screen shows, and the recorded scores match it.
void expectEndedRun(const json& d) {
  const json& p = d["play"];
  // The ASSERT_* checks here only return from this helper, so the calling test goes on after a
  // failed one.
  ASSERT_TRUE(p["gameOver"].get<bool>());
  EXPECT_EQ(p["playerHp"], 0);
  ASSERT_FALSE(p["results"].is_null());
  // The score is read as long long so that scores above 32 bits compare whole here and in the
  // formatted lines below.
  const long long score = p["score"];
  EXPECT_EQ(d["gameState"]["lastScore"].get<long long>(), score);
  EXPECT_EQ(p["results"]["title"], "KORVANITE");
  EXPECT_EQ(p["results"]["score"], withCommas(score));
  // The results screen puts two spaces after BEST and formats the best score with the same commas
  // as the run's own score.
  EXPECT_EQ(p["results"]["best"], "BEST  " + withCommas(d["gameState"]["bestScore"]));
  EXPECT_EQ(p["results"]["focus"], "again");
  EXPECT_LT(p["elapsedMs"].get<double>(), 120000) << "run time stops at the end";
}

}  // namespace

// A standing ship dies within about 8 s of run time.
constexpr const char* kUntilDeath = "ms 25000\n";

TEST(RunEnd, StandingStillTheEnemiesComeAndTheRunEndsInResults) {
  ProgramRun r = runScript(std::string(kUntilDeath) + "dump\n");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.dumps.size(), 1u);
  expectEndedRun(r.dumps[0]);
  // Enemies are still on the field when the run ends, so the enemy list is not cleared at game
  // over.
  EXPECT_EQ(r.dumps[0]["play"]["score"], 0) << "no shot fired, no kill";
  EXPECT_FALSE(r.dumps[0]["play"]["enemies"].empty());
}

TEST(RunEnd, FiringInPlaceScoresTheSameRunForTheSameSeed) {
  // A chaser in the line of fire, so the score does not hang on where the spawns fall.
  const std::string script =
      std::string("key down ArrowRight\nms 3000\ntest enemy chaser 1000 360\n") + kUntilDeath +
      "dump\n";
  // These are two separate runs of the same script with the same default seed. Run time, score and
  // the whole enemy list must match field for field.
  ProgramRun a = runScript(script), b = runScript(script);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.dumps.size(), 1u);
  ASSERT_EQ(b.dumps.size(), 1u);
  expectEndedRun(a.dumps[0]);
  const json& p = a.dumps[0]["play"];
  EXPECT_GT(p["score"].get<long long>(), 0);
  // No earlier run in this program run scored higher, so the best score is this run's score.
  EXPECT_EQ(a.dumps[0]["gameState"]["bestScore"], p["score"]) << "the first run is the best";
  for (const char* k : {"elapsedMs", "score", "enemies"})
    EXPECT_EQ(p[k], b.dumps[0]["play"][k]) << k;
}

TEST(RunEnd, RAndEnterStartANewRunFromTheResults) {
  // KeyR is held from the start of the run until it ends, and two frames later it still has done
  // nothing. After it is released, a fresh press starts a run (dump 2). That run stands still
  // until it ends too, and Enter then starts another (dump 3).
  ProgramRun r = runScript(std::string("key down KeyR\n") + kUntilDeath +
                           "dump\nframes 2\ndump\nkey up KeyR\nframes 1\n"
                           "key press KeyR\nframes 1\ndump\nms 12000\nkey press Enter\nframes 1\n"
                           "dump\n");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.dumps.size(), 4u);
  expectEndedRun(r.dumps[0]);
  EXPECT_TRUE(r.dumps[1]["play"]["gameOver"].get<bool>()) << "R held from the run does nothing";
  for (int i : {2, 3}) {
    const json& p = r.dumps[i]["play"];
    EXPECT_FALSE(p["gameOver"].get<bool>()) << i;
    EXPECT_TRUE(p["results"].is_null()) << i;
    EXPECT_EQ(p["score"], 0) << i;
    EXPECT_EQ(p["playerHp"], 3) << i;
    // Only one frame, about 16.7 ms, has passed since the press, so a new run's clock has started
    // again from zero.
    EXPECT_LT(p["elapsedMs"].get<double>(), 100) << i;
  }
}

TEST(RunEnd, ScoresPastThirtyTwoBitsAreKeptWhole) {
  // 3000000000 is above 2147483647, the largest signed 32-bit value. The best score and its "BEST"
  // line must keep every digit.
  ProgramRun r = runScript(std::string("test score 3000000000\n") + kUntilDeath + "dump\n");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.dumps.size(), 1u);
  expectEndedRun(r.dumps[0]);
  EXPECT_EQ(r.dumps[0]["gameState"]["bestScore"], 3000000000LL);
  EXPECT_EQ(r.dumps[0]["play"]["results"]["best"], "BEST  3,000,000,000");
}

TEST(RunEnd, TestCommandsSetUpEnemiesTimeAndScore) {
  ProgramRun r = runScript(
      "ms 10000\ntest enemy tank 100 120\ndump\n"
      "test elapsed 140000\ntest enemy brute 300 320\ntest score 5000\ndump\n");
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& tank = r.dumps[0]["play"]["enemies"].back();
  EXPECT_EQ(tank["type"], "tank");
  EXPECT_EQ(tank["hp"], 9);
  EXPECT_EQ(tank["x"], 100);
  EXPECT_EQ(tank["y"], 120);
  EXPECT_EQ(tank["age"], 0);
  EXPECT_EQ(tank["zigPeriodMs"], 700);
  EXPECT_EQ(tank["spinRadPerSec"], 1.6f);

  const json& p = r.dumps[1]["play"];
  // 140000 ms at 20 s a level is seven whole levels, so the run is on level 8.
  EXPECT_EQ(p["level"], 8);
  EXPECT_EQ(p["enemies"].back()["hp"], 17) << "ramp 7 adds a hit point";
  EXPECT_EQ(p["score"], 5000);
  EXPECT_EQ(p["combo"]["multiplier"], 1);

  // Each bad command runs in its own program run after 10 s of play. An unknown enemy type, a
  // score that is not a number and an unknown test command all exit with code 2.
  for (const char* bad : {"test enemy ghost 1 1\n", "test score lots\n", "test warp 9\n"})
    EXPECT_EQ(runScript(std::string("ms 10000\n") + bad).code, 2) << bad;
}
