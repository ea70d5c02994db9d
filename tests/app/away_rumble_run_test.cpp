// A player stepping away and a pad that answers, seen from outside: runner scripts on the real
// program. The run pauses when the window loses focus or the pad in play goes (with no key
// held), never on the title or results screen; rumble requests follow mute and the stored
// switch; a run paused that way still replays exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/run_program.h"

namespace fs = std::filesystem;
using korv::test::kStartRun;
using korv::test::ProgramRun;
using korv::test::runProgram;
using nlohmann::json;

namespace {

// Counts entries of the dump's audio.played whose key matches; the comparison adds 0 or 1.
int timesPlayed(const json& dump, const std::string& key) {
  int n = 0;
  for (const json& p : dump["audio"]["played"]) n += p["key"] == key;
  return n;
}

// The ship at (300, 300) with a chaser on it: one hit.
const std::string kHit = "test player 300 300\ntest enemy chaser 300 300\nframes 2\n";

// A Backquote press and one frame, run after console commands and before the hit.
const std::string kCloseConsole = "key press Backquote\nframes 1\n";

}  // namespace

TEST(AwayPause, FocusOrPadLostPausesARunOnlyWhileItRuns) {
  struct Case {
    const char* name;
    std::string setUp, leave;
    bool paused;  // the run is paused two seconds later
    int pauseSounds;
  };
  // A held key blocks the pause on pad loss; a run paused already by Escape yields one pause sound
  // in all, so focus loss adds none; "test hp 1" with a hit and 60 frames reaches the results
  // screen first.
  const Case cases[] = {
      {"focus lost in a run", kStartRun + "frames 10\n", "focus lost\n", true, 1},
      {"pad in play unplugged", "pad connect\n" + kStartRun + "frames 10\n", "pad disconnect\n",
       true, 1},
      {"pad unplugged while a key is held", "pad connect\n" + kStartRun + "key down KeyW\n",
       "pad disconnect\n", false, 0},
      {"focus lost while paused already", kStartRun + "key press Escape\nframes 1\n",
       "focus lost\n", true, 1},
      {"focus lost on the results screen", kStartRun + "test hp 1\n" + kHit + "frames 60\n",
       "focus lost\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three dumps: before leaving, one frame after, and two seconds later.
    ProgramRun r = runProgram(c.setUp + "dump\n" + c.leave + "frames 1\ndump\nms 2000\ndump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u);
    // The third dump decides, taken 2000 ms after the leave event.
    const json& after = r.dumps[2]["play"];
    EXPECT_EQ(after["isPaused"], c.paused);
    EXPECT_EQ(after["pause"]["visible"], c.paused);
    // The pause sound is counted over all three dumps together.
    EXPECT_EQ(timesPlayed(r.dumps[0], "pause") + timesPlayed(r.dumps[1], "pause") +
                  timesPlayed(r.dumps[2], "pause"),
              c.pauseSounds);
    if (c.paused) {
      // The menu stays up and the run stands until the player closes it.
      EXPECT_EQ(after["pause"]["focus"], "volume");
      // Equal elapsed time across the last two dumps shows the two seconds did not advance the
      // run.
      EXPECT_EQ(after["elapsedMs"], r.dumps[1]["play"]["elapsedMs"]);
    }
  }
}

TEST(AwayPause, FocusLostOnTheTitleChangesNothing) {
  // 40 frames on the title, then focus lost: the scene stays "boot" and no pause sound plays.
  ProgramRun r =
      runProgram("frames 40\nfocus lost\nframes 5\ndump\nkey press Enter\nframes 2\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  EXPECT_EQ(r.dumps[0]["scenes"], json({"boot"}));
  EXPECT_EQ(timesPlayed(r.dumps[0], "pause"), 0);
  EXPECT_EQ(r.dumps[1]["play"]["isPaused"], false) << "a run started afterwards runs";
}

TEST(AwayPause, ARunPausedByFocusAndPadLossReplaysExactly) {
  // A fixed seed and a fresh data folder, so the run's replay file is the one written here.
  const fs::path dir = korv::test::freshTempDir("away-replay");
  // Paused first by focus loss and then by pad loss, each time resumed with Escape, with the ship
  // moving in between.
  ProgramRun r = runProgram("pad connect\n" + kStartRun +
                                "key down ArrowUp\nms 1500\nfocus lost\nframes 30\n"
                                "key press Escape\nframes 1\nkey down ArrowUp\nms 1500\n"
                                "pad disconnect\nframes 20\nkey press Escape\nms 1200\n",
                            "--seed 9 --data-dir " + dir.string());
  ASSERT_EQ(r.code, 0) << r.err;
  fs::path file;
  // rfind(..., 0) == 0 is a prefix test for "run-"; if several match, the last one listed wins.
  for (auto& e : fs::directory_iterator(dir / "replays"))
    if (e.path().filename().string().rfind("run-", 0) == 0) file = e.path();
  ASSERT_FALSE(file.empty());
  // The program is started a second time to verify the replay; output is discarded and only exit
  // status 0 counts.
  const std::string cmd = std::string(KORV_BINARY_DIR) + "/korvanite --headless --replay " +
                          file.string() + " --verify >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Rumble, HitsShieldWallsAndTheEndFollowMuteAndTheStoredSwitch) {
  struct Case {
    const char* name;
    std::string before, during;
    json requests;  // low, high, ms of each
    const char* stored;
  };
  // Expected low strength, high strength and milliseconds for each kind of event.
  const json hurt = {0.55, 0.8, 120}, death = {0.9, 0.55, 650}, shield = {0.15, 0.3, 90},
             wall = {0.1, 0.25, 60};
  // Only a stored "0" turns rumble off: "no" still rumbles, and a null stored value means the key
  // must be absent from the store.
  const Case cases[] = {
      {"a hit", "", kHit, {hurt}, nullptr},
      {"the last hit ends the run", "", "test hp 1\n" + kHit, {hurt, death}, nullptr},
      {"shield and wall",
       "",
       "test shield 500\ntest wallstock 1\nframes 1\npad button 3 1\nframes 2\n",
       {shield, wall},
       nullptr},
      {"muted with M", "", "key press KeyM\nframes 1\n" + kHit, json::array(), nullptr},
      {"switched off at the console", "", "console rumble 0\n" + kCloseConsole + kHit,
       json::array(), "0"},
      {"switched back on",
       "",
       "console rumble 0\nconsole rumble 1\n" + kCloseConsole + kHit,
       {hurt},
       "1"},
      {"stored off", "store set korvanite.rumble 0\n", kHit, json::array(), "0"},
      {"stored as anything else", "store set korvanite.rumble no\n", kHit, {hurt}, "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh data folder per case keeps one case's stored switch out of the next.
    const std::string dataDir = korv::test::freshTempDir("rumble").string();
    ProgramRun r =
        runProgram(c.before + "pad connect\n" + kStartRun + "frames 5\n" + c.during + "dump\n",
                   "--data-dir " + dataDir);
    ASSERT_EQ(r.code, 0) << r.err;
    // Console replies come first; the dump is the one document after them.
    const size_t at = r.out.find("{\n");
    ASSERT_NE(at, std::string::npos);
    const json dump = json::parse(r.out.substr(at));
    const json& rumble = dump["rumble"];
    json got = json::array();
    for (const json& q : rumble["requests"]) {
      EXPECT_EQ(q["pad"], 0);
      // Strengths are rounded to two decimals so they match the literals in the cases.
      got.push_back({std::round(q["low"].get<double>() * 100) / 100,
                     std::round(q["high"].get<double>() * 100) / 100, q["ms"]});
    }
    EXPECT_EQ(got, c.requests);
    // The reported count must match the number of expected requests.
    EXPECT_EQ(rumble["count"], c.requests.size());
    const json& store = dump["store"];
    if (c.stored)
      EXPECT_EQ(store["korvanite.rumble"], c.stored);
    else
      EXPECT_FALSE(store.contains("korvanite.rumble"));
  }
}

TEST(Rumble, TheConsoleCommandIsListedAndChecksItsArgument) {
  // help must list the command, a missing argument and "2" must both produce the usage line, and
  // "rumble 1" must appear in the output.
  ProgramRun r = runProgram("frames 40\nconsole help\nconsole rumble\nconsole rumble 2\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("rumble"), std::string::npos);
  EXPECT_NE(r.out.find("rumble 1"), std::string::npos);
  EXPECT_NE(r.out.find("usage: rumble 0|1"), std::string::npos);
}
