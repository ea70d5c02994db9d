// The headless runner end to end: the real executable driven by scripts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/script.h"
#include "engine/render/png.h"
#include "support/run_program.h"

namespace fs = std::filesystem;
using namespace korv;

namespace {

using test::freshTempDir;
using test::ProgramRun;
using test::runProgram;

}  // namespace

// Each case pairs a script with the 1-based line that must be blamed. Blank and comment lines
// still count: "bogus 1" after "frames 2" and "# fine" reports 3, and "key down" after two empty
// lines also reports 3.
TEST(ScriptParser, RejectsBadLinesWithTheirNumber) {
  struct Case {
    const char* script;
    int line;
  } cases[] = {
      {"frames 2\n# fine\nbogus 1\n", 3},
      {"frames\n", 1},
      {"frames two\n", 1},
      {"frames 1 2\n", 1},
      {"\n\nkey down\n", 3},
      {"pointer move 1\n", 1},
      {"pad axis 0 x\n", 1},
      {"resize 800\n", 1},
      {"key sideways KeyA\n", 1},
  };
  // A failed parse must hand back no commands at all, not the ones that came before the bad line,
  // so the test checks that cmds is empty as well as checking the error.
  for (auto& c : cases) {
    std::optional<ScriptError> error;
    auto cmds = parseScript(c.script, error);
    ASSERT_TRUE(error) << c.script;
    EXPECT_EQ(error->line, c.line) << c.script;
    EXPECT_TRUE(cmds.empty());
  }
}

TEST(ScriptParser, SkipsLinesOfAnyWhiteSpace) {
  std::optional<ScriptError> error;
  auto cmds = parseScript("\v\nframes 1\n\f \t\r\n  \v dump\n", error);
  ASSERT_FALSE(error) << error->message;
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].line, 2);
  EXPECT_EQ(cmds[1].name, "dump");
  EXPECT_EQ(cmds[1].line, 4);
}

TEST(ScriptParser, KeepsTextArgumentsWhole) {
  std::optional<ScriptError> error;
  auto cmds = parseScript("text hello  world\nstore set a.b some value\ndump\nms 2.5\n", error);
  ASSERT_FALSE(error);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].rest, "hello  world");
  EXPECT_EQ(cmds[1].args[0], "a.b");
  EXPECT_EQ(cmds[1].rest, "a.b some value");
  EXPECT_EQ(cmds[2].name, "dump");
}

// A script error ends the program with exit code 2 and a message naming the line. The second run
// shows the same holds for a line that parses but cannot act, a "prompt cancel" with no prompt
// open.
TEST(Runner, BadScriptExitsWithTwoAndNamesTheLine) {
  ProgramRun r = runProgram("frames 1\nfly away\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  ProgramRun p = runProgram("frames 1\nprompt cancel\n");
  EXPECT_EQ(p.code, 2) << "no prompt is open";
  EXPECT_NE(p.err.find("line 2"), std::string::npos) << p.err;
}

// Two frames, a resize to 800 x 600, then one more frame. The dump reports frame 3 and timeMs 3 *
// 1000 / 60 = 50 ms, so each frame advances a fixed 1/60 s. The screenshot taken after the resize
// has the new size.
TEST(Runner, ResizeAndScreenshotGiveAFrameOfTheNewSize) {
  fs::path d = freshTempDir("shot");
  ProgramRun r = runProgram("frames 2\nresize 800 600\nframes 1\nscreenshot " +
                            (d / "s.png").string() + "\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  auto img = readPng((d / "s.png").string());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 800);
  EXPECT_EQ(img->height, 600);
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["view"]["width"], 800);
  EXPECT_EQ(j["view"]["height"], 600);
  EXPECT_EQ(j["frame"], 3);
  EXPECT_NEAR(j["timeMs"].get<double>(), 3 * 1000.0 / 60, 1e-6);
  for (const char* k : {"scenes", "store", "audio", "prompt"}) EXPECT_TRUE(j.contains(k)) << k;
}

TEST(Runner, StoreSurvivesIntoTheNextRunWithTheSameDataDir) {
  fs::path d = freshTempDir("store");
  std::string args = "--data-dir " + d.string();
  ASSERT_EQ(runProgram("store set surge.masterVolume 0.5\n", args).code, 0);
  ProgramRun r = runProgram("dump\n", args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["store"]["surge.masterVolume"], "0.5");
  // A "store clear" in a third run empties the persisted values before its own dump.
  ProgramRun cleared = runProgram("store clear\ndump\n", args);
  EXPECT_TRUE(nlohmann::json::parse(cleared.out)["store"].empty());
}

// Headless loading takes one frame per file, so the same script dumps the same state at
// every frame through the end of loading however fast the sounds decode.
TEST(Runner, LoadingIsFrameExactRunAfterRun) {
  std::string args = "--seed 5 --data-dir " + freshTempDir("lockstep").string();
  // This run creates the store, so the ten 32-frame runs below all start from the same stored
  // state, and the first of them does not differ from the rest by having to create it.
  ASSERT_EQ(runProgram("frames 1\n", args).code, 0);  // the store exists from here on
  std::string script;
  // One dump after every frame gives 32 snapshots. The first shows "load" and the last "boot", so
  // the compared window covers all of loading.
  for (int i = 0; i < 32; ++i) script += "frames 1\ndump\n";
  ProgramRun first = runProgram(script, args);
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(first.dumps.size(), 32u);
  EXPECT_EQ(first.dumps.front()["scenes"], nlohmann::json{"load"});
  EXPECT_EQ(first.dumps.back()["scenes"], nlohmann::json{"boot"}) << "the script ends loading";
  // Nine more runs must match the first one dump for dump. On failure the message names the run
  // and the 1-based frame.
  for (int run = 2; run <= 10; ++run) {
    ProgramRun r = runProgram(script, args);
    ASSERT_EQ(r.dumps.size(), first.dumps.size()) << r.err;
    for (size_t f = 0; f < r.dumps.size(); ++f)
      ASSERT_EQ(r.dumps[f], first.dumps[f]) << "run " << run << ", frame " << f + 1;
  }
}

// The binary is started with every display variable removed and its stderr merged into stdout by
// 2>&1, so the text it prints can be searched for the xvfb-run hint.
TEST(Program, WithoutADisplayItSaysHowToRunAndExitsWith101) {
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                    std::string(KORV_BINARY_DIR) + "/korvanite --data-dir " +
                    freshTempDir("nodisplay").string() + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  // fread returns 0 at end of stream, which ends the loop once the program has closed its output.
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  int status = pclose(p);
  // pclose returns a wait status. A run ended by a signal maps to -1 so that it can never pass as
  // exit code 101.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 101) << out;
  EXPECT_NE(out.find("xvfb-run"), std::string::npos) << out;
}
