// The title's panels seen from outside: the consent panel on a first start, and the options
// and reading panels sliding in and out, through runner scripts on the real program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/https_collector.h"
#include "support/run_program.h"

using korv::test::ProgramRun;
using korv::test::runProgram;
using nlohmann::json;

namespace {

// Concatenates `lines` `times` times. Zero or fewer times gives an empty string.
std::string repeat(const std::string& lines, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += lines;
  return out;
}

}  // namespace

// The fixture provides `collector_`, the test server that telemetry posts reach.
class ConsentRun : public korv::test::CollectorTest {};

TEST_F(ConsentRun, AFirstStartAsksForConsentOnceThenTheMenu) {
  // Telemetry is pointed at the test collector and trusts its certificate file. The fresh data
  // folder makes this the first start.
  const std::string args = "--platform Win32 --data-dir " +
                           korv::test::freshTempDir("consent").string() + " --telemetry-endpoint " +
                           collector_->eventsUrl() + " --ca-file " + collector_->caFile();
  // The first dump shows the consent panel. Enter, then a name with spaces around it, gives the
  // second dump. Enter on play gives the third, and the last step waits for telemetry to finish.
  ProgramRun first = runProgram(
      "frames 40\ndump\n"
      "key press Enter\nframes 1\nprompt answer  Ace \nframes 1\ndump\n"
      "key press Enter\nframes 1\ndump\nframes 1\ntest telemetry wait\n",
      args);
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(first.dumps.size(), 3u);
  const json& asked = first.dumps[0];
  EXPECT_EQ(asked["boot"]["panel"], "telemetry");
  EXPECT_EQ(asked["boot"]["telemetry"], json({{"focus", "name"},
                                              {"playEnabled", false},
                                              {"cover", {{"width", 2560}, {"height", 1440}}}}));
  EXPECT_FALSE(asked["telemetry"]["gameStartInFlight"].get<bool>());

  const json& named = first.dumps[1];
  // The spaces around the answer are dropped from the callsign.
  EXPECT_EQ(named["telemetry"]["callsign"], "Ace");
  EXPECT_EQ(named["boot"]["panelFocus"], "play");
  EXPECT_TRUE(named["boot"]["telemetry"]["playEnabled"].get<bool>());

  const json& menu = first.dumps[2];
  EXPECT_TRUE(menu["boot"]["panel"].is_null());
  EXPECT_EQ(menu["store"]["korvanite.telemetry.consentAck"], "1");
  EXPECT_EQ(menu["boot"]["focus"], "start");
  const auto got = collector_->requests();
  // Exactly one post reached the collector.
  ASSERT_EQ(got.size(), 1u) << "game_start right after the consent";
  const json event = json::parse(got[0].body);
  EXPECT_EQ(event["event"], "game_start");
  EXPECT_EQ(event["friendlyName"], "Ace");

  // Same arguments and data folder: the stored consent skips the panel, so Enter on the menu goes
  // straight to play.
  ProgramRun second = runProgram("frames 40\ndump\nkey press Enter\nframes 2\ndump\n", args);
  ASSERT_EQ(second.code, 0) << second.err;
  ASSERT_EQ(second.dumps.size(), 2u);
  EXPECT_TRUE(second.dumps[0]["boot"]["panel"].is_null()) << "not asked again";
  EXPECT_EQ(second.dumps[1]["scenes"], json({"play"}));
}

TEST(PanelsRun, OptionsSlideFromTheLeftAndReadFromTheRight) {
  // 30 frames in, 22 out, one dump each.
  const std::string frames =
      repeat("frames 1\ndump\n", 30) + "key press Escape\n" + repeat("frames 1\ndump\n", 22);
  ProgramRun r = runProgram("frames 40\nkey press ArrowLeft\nframes 1\nkey press Enter\n" + frames +
                                "key press ArrowLeft\nframes 1\nkey press Enter\n" + frames,
                            "--data-dir " + korv::test::freshTempDir("slides").string());
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 104u);
  // The panel's far position: 0.55 × 1280 = 704 px to the side of its resting x of 0.
  const float far = 0.55f * 1280;
  for (int panel = 0; panel < 2; ++panel) {
    // Options come from the left (side -1) and read from the right (side +1). Multiplying by
    // `side` lets one test cover both.
    const float side = panel == 0 ? -1 : 1;
    const char* name = panel == 0 ? "options" : "read";
    // The start sits 1 % beyond the far point, so the first frame passes wherever it is. An alpha
    // of -1 lets any first alpha pass.
    float lastX = side * far * 1.01f, lastAlpha = -1;
    for (int i = 0; i < 30; ++i) {
      // Dumps 0–51 belong to options and 52–103 to read.
      const json& boot = r.dumps[panel * 52 + i]["boot"];
      ASSERT_EQ(boot["panel"], name) << i;
      const float x = boot["panelRoot"]["x"], alpha = boot["panelRoot"]["alpha"];
      // `side * x` may only shrink while the panel slides in. For options x rises from about -704
      // toward 0, so `-x` falls.
      EXPECT_LE(side * x, side * lastX) << name << " slides in, frame " << i;
      EXPECT_GE(alpha, lastAlpha) << i;
      lastX = x, lastAlpha = alpha;
    }
    // After 30 frames the panel rests at x 0, fully opaque.
    EXPECT_EQ(lastX, 0);
    EXPECT_EQ(lastAlpha, 1);
    for (int i = 30; i < 52; ++i) {
      const json& boot = r.dumps[panel * 52 + i]["boot"];
      if (boot["panel"].is_null()) {
        // Index 30 is the first frame after Escape, so index 47 is the 18th: 18 frames at 60 a
        // second is 300 ms.
        EXPECT_GE(i, 30 + 17) << "closed after its 300 ms";
        break;
      }
      const float x = boot["panelRoot"]["x"], alpha = boot["panelRoot"]["alpha"];
      EXPECT_GE(side * x, side * lastX) << name << " slides out to its side, frame " << i;
      EXPECT_LE(alpha, lastAlpha) << i;
      lastX = x, lastAlpha = alpha;
    }
    // The last frame still shown must sit more than 528 px (0.75 × 704) out to its side.
    EXPECT_GT(side * lastX, 0.75f * far) << "nearly gone at the end";
    EXPECT_TRUE(r.dumps[panel * 52 + 51]["boot"]["panel"].is_null());
  }
  // Dump 29 is options' last slide-in frame. knobX 750 is 640 + 110: the right end of a 220 px
  // track centred at 640, matching "100%".
  const json& options = r.dumps[29]["boot"]["options"];
  EXPECT_EQ(options, json({{"focus", "volume"},
                           {"volumeText", "100%"},
                           {"knobX", 640 - 110 + 220},
                           {"dragging", false},
                           {"callsign", "(unset)"},
                           {"fullscreenText", "FULLSCREEN"}}));
  const json& read = r.dumps[52 + 29]["boot"]["read"];
  EXPECT_EQ(read["section"], "game");
  EXPECT_EQ(read["focus"], "game");
  EXPECT_EQ(read["enemy"], "chaser");
  // The reading text opens with the controls for moving.
  EXPECT_TRUE(read["body"].get<std::string>().starts_with("MOVE — WASD / left stick\n"));
}
