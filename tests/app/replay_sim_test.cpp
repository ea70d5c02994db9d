// Replays and the simulator seen from outside: a scripted run leaves a replay that verifies;
// a changed input byte is caught at the frame it first shows; damaged or foreign files are
// refused; the simulator's results do not depend on how many workers share the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/sim_report.h"
#include "engine/replay/replay.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using korv::test::ProgramRun;
using korv::test::runKorvanite;

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// One recorded run: paused by an Esc pressed in the frame the run starts (a press the replay's
// start state holds) and resumed, fly up while firing, then turn and fly right, until the ship
// dies.
class RecordedRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(korv::test::freshTempDir("replay"));
    ProgramRun r = korv::test::runProgram(
        "scene start play\nkey down Escape\nkey down ArrowRight\nkey down KeyW\nframes 1\n"
        "key up Escape\nframes 30\nkey press Escape\nframes 70\nkey up KeyW\n"
        "key down KeyD\nms 25000\n",
        "--seed 5 --data-dir " + dir_->string());
    ASSERT_EQ(r.code, 0) << r.err;
    for (auto& e : fs::directory_iterator(*dir_ / "replays"))
      if (e.path().filename().string().rfind("run-", 0) == 0) *file_ = e.path();
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string verify(const fs::path& p, int& code) {
    ProgramRun r = runKorvanite("--headless --replay " + p.string() + " --verify");
    code = r.code;
    return r.out;
  }

  static inline fs::path* dir_ = nullptr;
  static inline fs::path* file_ = new fs::path;
};

TEST_F(RecordedRun, TheRunEndsInAReplayThatVerifies) {
  ASSERT_FALSE(file_->empty());
  std::string error;
  auto replay = korv::readReplayFile(file_->string(), error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->header.view, (korv::ViewState{1280, 720, false}));
  EXPECT_GT(replay->frames.size(), 300u);
  EXPECT_TRUE(fs::exists(*dir_ / "replays" / ("best-" + std::to_string(replay->header.score) + ".kvreplay")));
  int code = -1;
  std::string out = verify(*file_, code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("replay verified"), std::string::npos) << out;
}

TEST_F(RecordedRun, PlayedHeadlessItEndsWithItsScoreAndRunTime) {
  ASSERT_FALSE(file_->empty());
  std::string error;
  auto replay = korv::readReplayFile(file_->string(), error);
  ASSERT_TRUE(replay) << error;
  ProgramRun r = runKorvanite("--headless --replay " + file_->string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(
      r.out.find("replay played: " + std::to_string(replay->frames.size()) + " frames, run time "),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", score " + std::to_string(replay->header.score) + "\n"), std::string::npos)
      << r.out;
}

TEST_F(RecordedRun, AChangedInputByteIsReportedAtTheFirstCheckAfterIt) {
  std::string bytes = readFile(*file_);
  std::string error;
  auto replay = korv::decodeReplay(bytes, error);
  ASSERT_TRUE(replay) << error;
  // The frame that releases W, and the first state check at or after it.
  size_t frame = 0;
  while (frame < replay->frames.size() &&
         (replay->frames[frame].events.empty() || replay->frames[frame].events[0].key.code != "KeyW"))
    ++frame;
  ASSERT_LT(frame, replay->frames.size());
  size_t check = frame;
  while (replay->frames[check].checkpoint.empty()) ++check;
  // Flip one byte: "KeyW" becomes "KeyX", so the ship never stops flying up.
  const size_t at = bytes.find("KeyW", bytes.find("KeyW") + 1);  // the header holds W first
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] = 'X';
  const fs::path changed = *dir_ / "changed.kvreplay";
  writeFile(changed, bytes);
  int code = -1;
  std::string out = verify(changed, code);
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find("diverges at frame " + std::to_string(check) + " "), std::string::npos) << out;
  EXPECT_NE(out.find("player"), std::string::npos) << out;
}

TEST_F(RecordedRun, DamagedAndForeignReplaysAreRefused) {
  const std::string bytes = readFile(*file_);
  std::string error;
  auto replay = korv::decodeReplay(bytes, error);
  ASSERT_TRUE(replay) << error;
  replay->header.version = "0.9.0";
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"truncated", bytes.substr(0, bytes.size() * 2 / 3), "damaged"},
      {"not a replay", "hello", "not a replay"},
      {"another version", korv::encodeReplay(*replay), "recorded by version 0.9.0"},
  };
  for (const auto& c : cases) {
    const fs::path p = *dir_ / "bad.kvreplay";
    writeFile(p, c.bytes);
    int code = -1;
    std::string out = verify(p, code);
    EXPECT_EQ(code, 2) << c.name;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
  }
  int code = -1;
  EXPECT_NE(verify(*dir_ / "missing.kvreplay", code).find("No such file"), std::string::npos);
  EXPECT_EQ(code, 2);
}

// A clean run, then a run with cheats switched on in it, then one that starts with them in force
// (console flags outlive runs): the third verifies, and neither cheated run becomes the best.
TEST(CheatedRuns, VerifyWithTheirStartingFlagsAndNeverBecomeTheBest) {
  const fs::path dir = korv::test::freshTempDir("cheats");
  ProgramRun r = korv::test::runProgram(
      "scene start play\nframes 30\nconsole restart\nkey press Backquote\n"
      "console sv_cheats 1\nconsole god\nconsole impulse 101\nconsole howdoyouturnthisthingon\n"
      "key press Backquote\nkey down ArrowRight\nms 20000\ndump " +
          (dir / "run2.json").string() +
          "\nconsole kill\nkey press Backquote\nframes 5\nkey press KeyR\nms 5000\n",
      "--seed 5 --data-dir " + dir.string());
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json cheated = nlohmann::json::parse(readFile(dir / "run2.json"));
  ASSERT_GT(cheated["play"]["score"].get<long long>(), 0)
      << "the cheated run outscores the clean one";
  std::vector<fs::path> runs, best;
  for (auto& e : fs::directory_iterator(dir / "replays")) {
    const std::string name = e.path().filename().string();
    (name.rfind("run-", 0) == 0 ? runs : best).push_back(e.path());
  }
  std::sort(runs.begin(), runs.end());
  ASSERT_EQ(runs.size(), 3u);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0].filename(), "best-0.kvreplay") << "the clean run stays the best";
  // What each run started with, and whether a cheat was in force in it.
  const struct {
    uint32_t startFlags;
    bool cheated;
  } expected[] = {{0, false}, {0, true}, {0x0F, true}};  // sv_cheats, god, car, arsenal
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string error;
    auto replay = korv::readReplayFile(runs[i].string(), error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->header.startFlags, expected[i].startFlags) << "run " << i;
    EXPECT_EQ(replay->header.cheated, expected[i].cheated) << "run " << i;
  }
  ProgramRun v = runKorvanite("--headless --replay " + runs[2].string() + " --verify");
  EXPECT_EQ(v.code, 0) << v.out;
}

TEST(Simulation, TwoWorkersGiveTheSameRunsAsOne) {
  const fs::path dir = korv::test::freshTempDir("simulate");
  const std::string common = "--simulate 20 --size 320x240 --seed 3 --data-dir " + dir.string();
  ProgramRun one = runKorvanite(common + " --jobs 1 --out " + (dir / "one").string());
  ProgramRun two = runKorvanite(common + " --jobs 2 --out " + (dir / "two").string());
  ASSERT_EQ(one.code, 0) << one.out;
  ASSERT_EQ(two.code, 0) << two.out;
  const std::string csv = readFile(dir / "one" / "runs.csv");
  EXPECT_EQ(csv, readFile(dir / "two" / "runs.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21);
  EXPECT_EQ(csv.rfind("seed,bot,score,run_time_ms,level,kills_chaser", 0), 0u);
  EXPECT_NE(csv.find("\n3,stander,"), std::string::npos);
  EXPECT_NE(readFile(dir / "one" / "summary.txt").find("20 runs, bot stander"), std::string::npos);
  EXPECT_EQ(readFile(dir / "one" / "survival.png").substr(1, 3), "PNG");
}

// Runs of a few minutes and runs of half an hour both get a grid of whole levels that the
// labels fit in (one line per 20 s level would overprint 75 labels on a long run).
TEST(Simulation, SurvivalPlotGridStaysReadable) {
  struct Case {
    double spanS, stepS;
  } cases[] = {{20, 20}, {140, 20}, {200, 20}, {220, 40}, {900, 100}, {1500, 200}, {20000, 2000}};
  for (const Case& c : cases) EXPECT_EQ(korv::survivalGridStep(c.spanS, 20), c.stepS) << c.spanS;
}

// The summary's wording for a single run, and a long run's levels ten to a line.
TEST(Simulation, SummaryOfOneRunAndOfManyLevels) {
  korv::RunResult run;
  run.seed = 7, run.bot = "kiter", run.score = 4321, run.runMs = 1360000, run.level = 68;
  run.death = "chaser";
  const std::string one = korv::summarize({run});
  EXPECT_EQ(one.rfind("1 run, bot kiter, seed 7\n", 0), 0u) << one;
  EXPECT_NE(one.find("score: median 4321, quartiles 4321 to 4321, best 4321\n"), std::string::npos)
      << one;
  EXPECT_NE(one.find("run time: median 1360.0 s, quartiles 1360.0 s to 1360.0 s, longest 1360.0 s"),
            std::string::npos)
      << one;
  korv::RunResult shorter = run;
  shorter.seed = 8, shorter.level = 12;
  const std::string two = korv::summarize({run, shorter});
  const std::string levels =
      "reached level (share of runs):\n"
      "   1-10: 100.0% 100.0% 100.0% 100.0% 100.0% 100.0% 100.0% 100.0% 100.0% 100.0%\n"
      "  11-20: 100.0% 100.0%  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%\n";
  EXPECT_NE(two.find(levels), std::string::npos) << two;
  EXPECT_NE(
      two.find("\n  61-68:  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%  50.0%\nended by:"),
      std::string::npos)
      << two;
}

TEST(Simulation, AnUnknownBotIsRefused) {
  ProgramRun r = runKorvanite("--simulate 1 --bot sleeper");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("no bot 'sleeper' (there are stander, kiter)"), std::string::npos) << r.out;
}

}  // namespace
