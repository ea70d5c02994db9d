// Telemetry and the feedback key seen from outside: the real program, driven by scripts,
// posting to a local HTTPS collector.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/render/png.h"
#include "support/https_collector.h"
#include "support/run_program.h"

namespace {

using korv::test::ProgramRun;
using nlohmann::json;
using nlohmann::ordered_json;

// The fixture's collector_ is a local HTTPS server. Every run sends the program's events to its
// URL and trusts its CA file, with seed 11 so that runs repeat.
class TelemetryRun : public korv::test::CollectorTest {
 protected:
  // The platform string is wrapped in single quotes because a value such as "Linux x86_64"
  // contains a space.
  static ProgramRun run(const std::string& script, const std::string& platform = "Win32") {
    return korv::test::runProgram(script, "--seed 11 --platform '" + platform +
                                              "' --telemetry-endpoint " + collector_->eventsUrl() +
                                              " --ca-file " + collector_->caFile());
  }

  /// Whether the sound `key` played since the previous dump.
  static bool played(const json& dump, const std::string& key) {
    // dump["audio"]["played"] lists the sounds started since the previous dump; any entry with a
    // matching key counts.
    for (const json& p : dump["audio"]["played"])
      if (p["key"] == key) return true;
    return false;
  }

  /// The collected bodies by event name.
  static std::multimap<std::string, ordered_json> events() {
    // Each request body is parsed as ordered_json so that its fields keep the order they were sent
    // in. Its first eight fields must be the envelope in exactly this order. The multimap keeps
    // duplicate event names, so the tests can count how often each event arrived.
    std::multimap<std::string, ordered_json> out;
    for (const auto& r : collector_->requests()) {
      ordered_json e = ordered_json::parse(r.body);
      std::vector<std::string> fields;
      for (auto& [k, v] : e.items()) fields.push_back(k);
      const std::vector<std::string> envelope = {
          "schema", "event", "ts", "installId", "friendlyName", "appVersion", "platform", "build"};
      EXPECT_TRUE(std::equal(envelope.begin(), envelope.end(), fields.begin()))
          << "envelope fields in order: " << r.body;
      out.emplace(e["event"].get<std::string>(), std::move(e));
    }
    return out;
  }
};

// Consent stored, the title's game_start, a run to its end, feedback from the pause and the
// results screen.
TEST_F(TelemetryRun, OneGameStartOneRunEndAndOneFeedback) {
  // Script: consent and callsign stored, game_start requested, awaited and requested again, then a
  // run starts. After 5 s, P opens the feedback prompt (dump 0) and cancel resumes (dump 1). The
  // score is forced past 32 bits and 25 s more end the run. P on the results screen opens the
  // prompt (dump 2), a padded answer is sent and awaited, then dump 3.
  ProgramRun r =
      run("store set korvanite.telemetry.consentAck 1\n"
          "store set korvanite.telemetry.friendlyName Neo\n"
          "test telemetry game_start\n"
          "test telemetry wait\n"
          "test telemetry game_start\n" +
          korv::test::kStartRun +
          "ms 5000\n"
          "key press KeyP\n"
          "dump\n"
          "prompt cancel\n"
          "frames 1\n"
          "dump\n"
          "test score 3000000000\n"
          "ms 25000\n"
          "key press KeyP\n"
          "dump\n"
          "prompt answer   great game  \n"
          "frames 1\n"
          "test telemetry wait\n"
          "dump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 4u);

  const json& paused = r.dumps[0];
  EXPECT_EQ(paused["prompt"]["message"], "Feedback (max 256 characters)");
  EXPECT_EQ(paused["prompt"]["text"], "") << "the P itself is not typed into the field";
  EXPECT_TRUE(paused["play"]["isPaused"].get<bool>());
  EXPECT_FALSE(paused["play"]["gameOver"].get<bool>());
  EXPECT_TRUE(played(paused, "pause"));

  const json& resumed = r.dumps[1];
  EXPECT_TRUE(resumed["prompt"].is_null());
  EXPECT_FALSE(resumed["play"]["isPaused"].get<bool>()) << "cancelling resumes the run";
  EXPECT_TRUE(played(resumed, "unpause"));

  const json& over = r.dumps[2];
  EXPECT_EQ(over["prompt"]["message"], "Feedback (max 256 characters)");
  EXPECT_TRUE(over["play"]["gameOver"].get<bool>());
  EXPECT_FALSE(over["play"]["isPaused"].get<bool>()) << "the results screen is not paused";
  EXPECT_FALSE(played(over, "pause"));

  const json& end = r.dumps[3];
  EXPECT_FALSE(end["play"]["isPaused"].get<bool>());
  const json& t = end["telemetry"];
  EXPECT_TRUE(t["gameStartSent"].get<bool>());
  EXPECT_FALSE(t["gameStartInFlight"].get<bool>());
  EXPECT_EQ(t["statusLines"][0], "telemetry: on");
  EXPECT_EQ(t["statusLines"][2], "callsign: Neo");
  EXPECT_EQ(t["statusLines"][3], "endpoint: " + collector_->eventsUrl());

  auto got = events();
  // Exactly three events arrive: the second game_start request sends nothing, because one has
  // already gone out.
  ASSERT_EQ(got.size(), 3u);
  ASSERT_EQ(got.count("game_start"), 1u);
  ASSERT_EQ(got.count("run_end"), 1u);
  ASSERT_EQ(got.count("feedback"), 1u);
  // The install id is read from the store at the last dump, and every event must carry it. With
  // the platform given as "Win32", each event must report "windows-x86_64".
  const std::string installId = end["store"]["korvanite.telemetry.installId"];
  for (auto& [name, e] : got) {
    EXPECT_EQ(e["installId"], installId) << name;
    EXPECT_EQ(e["friendlyName"], "Neo") << name;
    EXPECT_EQ(e["platform"], "windows-x86_64") << name;
  }
  const ordered_json& runEnd = got.find("run_end")->second["run"];
  EXPECT_EQ(runEnd["score"], end["play"]["score"]);
  EXPECT_EQ(runEnd["bestScore"], end["gameState"]["bestScore"]);
  // 3000000000 is above the 32-bit signed limit of 2147483647, so a truncated score would show up
  // here.
  EXPECT_EQ(runEnd["bestScore"], 3000000000LL) << "scores are not cut to 32 bits";
  EXPECT_EQ(runEnd["elapsedMs"], end["play"]["elapsedMs"]);
  EXPECT_EQ(runEnd["level"], end["play"]["level"]);
  EXPECT_EQ(runEnd["comboMultiplier"], end["play"]["combo"]["multiplier"]);
  // The answer was typed as "  great game  "; the collector must receive it with the outer spaces
  // trimmed.
  EXPECT_EQ(got.find("feedback")->second["feedback"]["text"], "great game");
}

// With a "Linux x86_64" platform, telemetry reports itself off and asks for no consent. The
// collector receives nothing, although the feedback prompt still opens and takes an answer; the
// status then has five lines.
TEST_F(TelemetryRun, TheLinuxShellSendsNothingAndSaysSo) {
  ProgramRun r =
      run("store set korvanite.telemetry.consentAck 1\n"
          "test telemetry game_start\n" +
              korv::test::kStartRun +
              "ms 5000\n"
              "key press KeyP\n"
              "prompt answer still prompts\n"
              "frames 1\n"
              "test telemetry wait\n"
              "dump\n",
          "Linux x86_64");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  const json& t = r.dumps[0]["telemetry"];
  EXPECT_EQ(t["statusLines"][0], "telemetry: off");
  EXPECT_EQ(t["statusLines"].size(), 5u);
  EXPECT_FALSE(t["needsConsent"].get<bool>());
  EXPECT_TRUE(collector_->requests().empty());
}

// Text-coloured pixels in columns x0..x1 of the feedback field's rows, in a 1280 x 720 frame:
// the field spans x 404..876 and y 351..391, its text kept 10 px in from either side.
bool fieldRowsHaveText(const korv::Image& frame, int x0, int x1) {
  // The scan skips the field's border rows 351 and 391. A pixel counts as text when its 0xRRGGBB
  // channels are at least red 100, green 200 and blue 200.
  for (int y = 352; y < 391; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint32_t p = frame.at(x, y);
      if (((p >> 16) & 0xFF) >= 100 && ((p >> 8) & 0xFF) >= 200 && (p & 0xFF) >= 200) return true;
    }
  return false;
}

// A line longer than the field scrolls inside it: nothing is drawn past the field, and the end
// of the line with the caret stays in view. A short line starts at the field's left.
TEST_F(TelemetryRun, FeedbackTextStaysInsideItsField) {
  const auto dir = korv::test::freshTempDir("prompt-field");
  const std::string shortPng = (dir / "short.png").string(), longPng = (dir / "long.png").string();
  // 60 Ws, 50 spaces and a full stop: wide enough to overflow the field, with a blank stretch just
  // before the line's end.
  const std::string tail = std::string(60, 'W') + std::string(50, ' ') + ".";
  ProgramRun r = run("store set korvanite.telemetry.consentAck 1\n" + korv::test::kStartRun +
                     "key press KeyP\ntext Ace\nframes 1\nscreenshot " + shortPng + "\ntext " +
                     tail + "\nframes 1\nscreenshot " + longPng + "\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  // The text command keeps its spaces, so the field holds "Ace" plus the tail unchanged.
  EXPECT_EQ(r.dumps[0]["prompt"]["text"], "Ace" + tail);
  struct Case {
    const char* what;
    // png refers to shortPng or longPng, which outlive the cases array.
    const std::string& png;
    int x0, x1;
    bool text;
  } cases[] = {
      {"a short line from the left", shortPng, 414, 430, true},
      {"nothing right of the field", shortPng, 877, 1279, false},
      {"nothing left of the long line's field", longPng, 0, 403, false},
      {"nothing right of the long line's field", longPng, 877, 1279, false},
      {"the spaces before the line's end", longPng, 680, 840, false},
      {"the full stop and the caret", longPng, 850, 866, true},
  };
  // Column bands per case: 414..430 is where short text begins (404 + 10). 0..403 and 877..1279
  // lie outside the field. 680..840 falls on the trailing spaces of the scrolled line. 850..866
  // holds the full stop and caret, ending 10 px inside the right edge at 876.
  for (const Case& c : cases) {
    auto frame = korv::readPng(c.png);
    ASSERT_TRUE(frame) << c.png;
    ASSERT_EQ(frame->width, 1280);
    EXPECT_EQ(fieldRowsHaveText(*frame, c.x0, c.x1), c.text) << c.what;
  }
}

// The rejected endpoints are plain http, ftp, a bare host and an https scheme with no host. Each
// one must stop the program with exit 2 and the same message.
TEST(TelemetryOptions, OnlyAnHttpsEndpointIsAccepted) {
  for (const char* bad :
       {"http://127.0.0.1:9/x", "ftp://example.com/", "example.com", "https://"}) {
    ProgramRun r = korv::test::runProgram("frames 1\n", std::string("--telemetry-endpoint ") + bad);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--telemetry-endpoint wants an https:// URL"), std::string::npos) << bad;
  }
}

}  // namespace
