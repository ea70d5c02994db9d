// The title screen and the pause menu seen from outside: runner scripts on the real program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_program.h"

using korv::test::ProgramRun;
using korv::test::runProgram;
using nlohmann::json;

// Timeline: loading at frame 1 (dump 0); the title by frame 40 (dump 1); Enter plus 3000 ms into a
// run (dump 2); Escape pauses and Right nudges the volume (dump 3); Down and Enter toggle
// fullscreen (dump 4); S then Enter leaves for the title (dump 5).
TEST(TitleAndPause, LoadingThenTitleThenARunPausedAndQuitBackToTheTitle) {
  ProgramRun r = runProgram(
      "frames 1\ndump\nframes 39\ndump\n"
      "key press Enter\nframes 2\nms 3000\ndump\n"
      "key press Escape\nframes 1\nkey press ArrowRight\nframes 1\ndump\n"
      "key press ArrowDown\nframes 1\nkey press Enter\nframes 3\ndump\n"
      "key press KeyS\nframes 1\nkey press Enter\nframes 2\ndump\n",
      "--seed 4");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 6u);
  EXPECT_EQ(r.dumps[0]["scenes"], json({"load"}));

  const json& title = r.dumps[1]["boot"];
  EXPECT_EQ(r.dumps[1]["scenes"], json({"boot"}));
  EXPECT_EQ(title["focus"], "start");
  EXPECT_EQ(title["hint"], "START");
  EXPECT_TRUE(title["panel"].is_null());
  EXPECT_EQ(title["statusColor"], "#ffd56a");
  EXPECT_EQ(title["status"].get<std::string>().substr(0, 20), "You can play with a ");
  // The title sits at x 640, 118 px above the vertical centre 360 of the 720-high view.
  EXPECT_EQ(title["title"], json({{"x", 640}, {"y", 360 - 118}, {"scale", 1}}));
  EXPECT_EQ(title["caps"]["canPlay"], true);
  EXPECT_EQ(r.dumps[1]["audio"]["music"]["musicState"], "splash");

  const json& run = r.dumps[2];
  EXPECT_EQ(run["scenes"], json({"play"}));
  // The run must have advanced almost the full 3000 ms that the script stepped.
  EXPECT_GT(run["play"]["elapsedMs"].get<double>(), 2900);
  EXPECT_EQ(run["play"]["pause"]["visible"], false);

  // One step and one frame of slide from full volume is still full volume; the run stands.
  const json& paused = r.dumps[3]["play"];
  EXPECT_TRUE(paused["isPaused"].get<bool>());
  EXPECT_EQ(paused["pause"], json({{"visible", true},
                                   {"focus", "volume"},
                                   {"volumeText", "100%"},
                                   {"fullscreenText", "FULLSCREEN"},
                                   {"knobX", 640 - 110 + 220}}));
  bool pauseSound = false;
  for (const json& p : r.dumps[3]["audio"]["played"]) pauseSound |= p["key"] == "pause";
  EXPECT_TRUE(pauseSound);

  const json& fullscreen = r.dumps[4];
  EXPECT_EQ(fullscreen["play"]["pause"]["focus"], "fullscreen");
  EXPECT_EQ(fullscreen["play"]["pause"]["fullscreenText"], "WINDOWED");
  EXPECT_TRUE(fullscreen["view"]["fullscreen"].get<bool>());
  // The elapsed time is unchanged between dumps 3 and 4, so toggling fullscreen while paused does
  // not advance the run.
  EXPECT_EQ(fullscreen["play"]["elapsedMs"], paused["elapsedMs"]);

  const json& back = r.dumps[5];
  EXPECT_EQ(back["scenes"], json({"boot"}));
  EXPECT_EQ(back["gameState"]["lastScore"], 0) << "QUIT records nothing";
  EXPECT_EQ(back["audio"]["music"]["musicState"], "splash");
  EXPECT_FALSE(back["boot"]["started"].get<bool>());
}

// The first run stores a master volume of 0.5 in a fresh data folder, so the second run's pause
// menu starts from half volume.
TEST(TitleAndPause, VolumeFromHalfAndTheLockedTitleWithPanelsAndMute) {
  const std::string dataDir = "--data-dir " + korv::test::freshTempDir("half-volume").string();
  ASSERT_EQ(runProgram("store set surge.masterVolume 0.5\n", dataDir).code, 0);
  ProgramRun r = runProgram(
      korv::test::kStartRun +
          "key press Escape\nframes 1\nkey press ArrowRight\nframes 1\ndump\n"
          "key down KeyD\nms 700\nkey up KeyD\nframes 1\ndump\n"
          "key press Escape\nframes 1\ntest elapsed 1000\n"  // the run goes on
          "key press Escape\nframes 1\nkey press KeyW\nframes 1\nkey press Enter\nframes 2\n"
          "test caps none\nframes 1\ndump\n"
          "key press ArrowRight\nframes 1\nkey press ArrowLeft\nframes 1\ndump\n"
          "key press Enter\nframes 30\nkey press KeyM\nframes 1\ndump\n"
          "key press Escape\nframes 30\nkey press KeyM\nframes 1\ndump\n",
      dataDir);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 6u);
  EXPECT_EQ(r.dumps[0]["play"]["pause"]["volumeText"], "56%") << "a step and a frame's slide";
  // Holding D for 700 ms raises the volume to the cap of 100%, and the audio master volume follows
  // to 1.
  EXPECT_EQ(r.dumps[1]["play"]["pause"]["volumeText"], "100%") << "held for 0.7 s";
  EXPECT_FLOAT_EQ(r.dumps[1]["audio"]["masterVolume"].get<float>(), 1);

  // After the run is quit to the title, "test caps none" removes every input capability, which
  // locks the title.
  const json& locked = r.dumps[2]["boot"];
  ASSERT_FALSE(locked.is_null()) << r.dumps[2]["scenes"];
  EXPECT_EQ(locked["status"], "LOCKED\nConnect a dual-axis gamepad or keyboard to play.");
  EXPECT_EQ(locked["statusColor"], "#ff4466");
  EXPECT_EQ(locked["hint"], "");
  EXPECT_EQ(locked["focus"], "options") << "the focus leaves START";
  EXPECT_EQ(r.dumps[3]["boot"]["focus"], "options") << "right then left skips START";

  const json& open = r.dumps[4];
  EXPECT_EQ(open["boot"]["panel"], "options");
  // Opening a panel moves the title up to y 48; once the panel has fully closed, it returns to 360
  // - 118.
  EXPECT_EQ(open["boot"]["title"]["y"], 48);
  // M pressed over the open panel mutes. Escape and 30 frames later, the panel is closed and a
  // second M unmutes.
  EXPECT_TRUE(open["audio"]["muted"].get<bool>()) << "M over a panel mutes once";
  const json& closed = r.dumps[5];
  EXPECT_TRUE(closed["boot"]["panel"].is_null());
  EXPECT_FALSE(closed["boot"]["panelClosing"].get<bool>());
  EXPECT_EQ(closed["boot"]["title"]["y"], 360 - 118);
  EXPECT_FALSE(closed["audio"]["muted"].get<bool>());
}

// A key press acts in the frame it happens in or not at all: pressed where nothing reads it
// (on the title menu, inside a panel, during a slide, in the console), it never acts later on
// another screen. The pause menu reads the presses of the frame that opens it, as the pad's.
TEST(TitleAndPause, APressActsInItsOwnFrameOnly) {
  // Left moves the focus to OPTIONS and Right to READ. Enter opens that panel, and 30 frames let
  // its slide finish.
  const std::string openOptions = "key press ArrowLeft\nframes 1\nkey press Enter\nframes 30\n";
  const std::string openRead = "key press ArrowRight\nframes 1\nkey press Enter\nframes 30\n";
  // The extra 30 frames let the run get going before the case's own presses.
  const std::string run = korv::test::kStartRun + "frames 30\n";
  struct Case {
    const char* name;
    std::string script;  // after the title is up
    const char* pointer;
    json want;
  } cases[] = {
      {"Esc on the menu, OPTIONS much later", "key press Escape\nframes 100\n" + openOptions,
       "/boot/panel", "options"},
      {"Esc on the menu, READ later", "key press Escape\nframes 10\n" + openRead, "/boot/panel",
       "read"},
      {"F inside a panel", openOptions + "key press KeyF\nframes 1\nkey press Escape\nframes 40\n",
       "/view/fullscreen", false},
      {"Enter during the close slide",
       openOptions + "key press Escape\nframes 2\nkey press Enter\nframes 40\n", "/boot/panel",
       nullptr},
      {"W during the close slide",
       openRead + "key press Escape\nframes 2\nkey press KeyW\nframes 40\n", "/boot/focus", "read"},
      {"a keypad Enter left in the console",
       "key press Backquote\nkey press NumpadEnter\nkey press Backquote\nframes 3\n", "/scenes",
       json::array({"boot"})},
      {"a tap within one frame", "key down ArrowLeft\nkey up ArrowLeft\nframes 1\n", "/boot/focus",
       "options"},
      {"S during the run, then Esc",
       run + "key press KeyS\nframes 10\nkey press Escape\nframes 1\n", "/play/pause/focus",
       "volume"},
      {"Esc and S in one frame", run + "key down Escape\nkey down KeyS\nframes 1\n",
       "/play/pause/focus", "fullscreen"},
      {"Esc and Left in one frame", run + "key down Escape\nkey down ArrowLeft\nframes 1\n",
       "/play/pause/volumeText", "94%"},
  };
  // Each case gets a fresh data folder and 40 frames to reach the title. It then runs its own
  // script, dumps once and reads a single value through its JSON pointer.
  for (const Case& c : cases) {
    ProgramRun r = runProgram("frames 40\n" + c.script + "dump\n",
                              "--data-dir " + korv::test::freshTempDir("presses").string());
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << c.name;
    const json& d = r.dumps[0];
    EXPECT_EQ(d[json::json_pointer(c.pointer)], c.want) << c.name;
    // For the panel cases, the panel must also not be mid-close, so the value read is settled and
    // not caught during a slide.
    if (std::string(c.pointer).rfind("/boot/panel", 0) == 0) {
      EXPECT_FALSE(d["boot"]["panelClosing"].get<bool>()) << c.name;
    }
  }
}
