// The replay viewer on a recorded run that ends on its results screen: its lines name the keys
// and stay clear of the arena's frame, the results screen answers at the end (AGAIN watches the
// run again, QUIT leaves) and Esc leaves at any time.
#include "app/replay_viewer.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "engine/display/text_object.h"
#include "engine/platform/platform.h"
#include "engine/replay/replay.h"
#include "game/balance/balance.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace korv {
namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A ship standing still dies within seconds: the run ends on its results screen.
    dir = test::freshTempDir("viewer");
    test::ProgramRun r =
        test::runProgram("scene start play\nms 25000\n", "--seed 5 --data-dir " + dir.string());
    ASSERT_EQ(r.code, 0) << r.err;
    for (auto& e : fs::directory_iterator(dir / "replays"))
      if (e.path().filename().string().rfind("run-", 0) == 0) file = e.path();
    std::string error;
    replay = readReplayFile(file.string(), error);
    ASSERT_TRUE(replay) << error;
    replay->header.cheated = true;
    options.headless = true;
    options.width = replay->header.view.width, options.height = replay->header.view.height;
    options.dataDir = (dir / "viewer").string();
    window = openPlatform(options, true);
    player = std::make_unique<ReplayPlayer>(*window, *replay);
    program = std::make_unique<Program>(options, *player, true, false);
  }
  void press(const std::string& code) {
    window->inject(InputEvent::keyDown(code, code));
    window->inject(InputEvent::keyUp(code, code));
  }
  // Frames of a quarter second until `until` holds; false when the viewer closed first.
  template <class F>
  bool framesUntil(ReplayViewer& v, F until) {
    for (int i = 0; i < 400; ++i) {
      if (until()) return true;
      if (!v.frame(250)) return false;
    }
    ADD_FAILURE() << "the viewer never got there";
    return false;
  }
  std::string label(const ReplayViewer& v) { return v.label() ? v.label()->text() : ""; }

  fs::path dir, file;
  std::optional<Replay> replay;
  Options options;
  std::unique_ptr<Platform> window;
  std::unique_ptr<ReplayPlayer> player;
  std::unique_ptr<Program> program;
};

TEST_F(ViewerTest, KeysAreShownAndTheResultsScreenAnswersAtTheEnd) {
  ReplayViewer viewer(*program, *player, *window);
  ASSERT_TRUE(framesUntil(viewer, [&] { return viewer.label() != nullptr; }));
  EXPECT_EQ(label(viewer).rfind("REPLAY  PLAYING  1x", 0), 0u) << label(viewer);
  EXPECT_NE(label(viewer).find("CHEATS"), std::string::npos);
  const std::string help = viewer.help()->text();
  for (const char* key : {"SPACE", "RIGHT", "1-4", "ESC"})
    EXPECT_NE(help.find(key), std::string::npos) << key << " in " << help;
  // Both lines in the bands outside the arena's frame.
  const float h = float(options.height), pad = ARENA.padding;
  EXPECT_LE(viewer.label()->y + viewer.label()->height(), pad);
  EXPECT_GE(viewer.help()->y - viewer.help()->height(), h - pad);
  EXPECT_LE(viewer.help()->y, h);

  press("Digit4");
  ASSERT_TRUE(framesUntil(viewer, [&] { return viewer.playback().done(); }));
  viewer.frame(250);
  EXPECT_NE(label(viewer).find("END"), std::string::npos) << label(viewer);
  EXPECT_NE(viewer.help()->text().find("QUIT OR ESC LEAVES"), std::string::npos);

  press("Enter");  // AGAIN has the focus: the run plays again from its start, as recorded
  ASSERT_TRUE(framesUntil(viewer, [&] { return !viewer.playback().done(); }));
  EXPECT_LT(viewer.playback().playedMs(), 1000);
  ASSERT_TRUE(framesUntil(viewer, [&] { return viewer.playback().done(); }));
  EXPECT_EQ(viewer.playback().divergence(), "");

  press("ArrowDown");
  viewer.frame(250);
  press("Enter");  // QUIT
  EXPECT_FALSE(framesUntil(viewer, [] { return false; }));

  ReplayViewer again(*program, *player, *window);
  ASSERT_TRUE(framesUntil(again, [&] { return again.label() != nullptr; }));
  press("Escape");
  EXPECT_FALSE(again.frame(250)) << "Esc leaves while the run plays";
}

}  // namespace
}  // namespace korv
