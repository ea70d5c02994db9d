// Telemetry client: the text rules, the stored settings, and the events as a real local HTTPS
// collector receives them.
#include "game/telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/host.h"
#include "host/net/http_client.h"
#include "host/store/key_value_store.h"
#include "host/system/system.h"
#include "support/https_collector.h"
#include "support/run_program.h"

namespace korv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::ordered_json;

// Fixed clock reading handed to the client in SetUp, so every event's ts and the first formatter
// check below agree on one known value.
constexpr int64_t kTs = 1740852245123;  // 2025-03-01T18:04:05.123Z

// The callsign rule has three steps: trim both ends, Unicode spaces included, then drop every
// character outside printable ASCII, then keep the first eight. "  Ace Pilot 2000  " trims to "Ace
// Pilot 2000", which cuts to "Ace Pilo"; inner spaces survive.
TEST(TelemetryRules, CallsignIsTrimmedThenPrintableAsciiThenEightCharacters) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  // The third case fixes the order of the steps: if removal ran before trimming, its spaces would
  // be trimmed away too, giving "x".
  const Case cases[] = {
      {"  Ace Pilot 2000  ", "Ace Pilo"},
      {"Zo\u00eb K\u00e4se", "Zo Kse"},
      {"\u00e9 x \u00e9", " x "},        // trimmed first, so the removal leaves the spaces
      {"\u00a0\u3000Neo\u2003", "Neo"},  // Unicode spaces are trimmed too
      {"a\tb\x7f"
       "c",
       "abc"},
      {"\u2603\u2603", ""},
      {std::nullopt, ""},
  };
  // The input, or "(none)" for an absent one, is streamed so a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(sanitizeCallsign(c.in), c.out) << c.in.value_or("(none)");
}

// Feedback drops every NUL, trims both ends, then keeps at most 256 characters counted as UTF-8
// code points; an absent text gives an empty string.
TEST(TelemetryRules, FeedbackLosesNulsAndSpacesAndKeeps256Characters) {
  // Trimmed, this is 299 'x' and a final 'y', 300 characters, so the cap falls inside the run of
  // 'x' and the 'y' is lost.
  const std::string long300 = "  " + std::string(299, 'x') + "y  ";
  std::string wide;
  // Each U+2603 takes three bytes in UTF-8, so wide is 900 bytes, and its first 256 characters are
  // 768 bytes.
  for (int i = 0; i < 300; ++i) wide += "\u2603";
  struct Case {
    std::string in;
    std::string out;
  };
  // The s suffix builds each string from the whole literal; a plain char pointer would stop at the
  // first NUL. In the first case, removing the NULs leaves only whitespace, which trims to
  // nothing.
  const Case cases[] = {
      {"  \0 \0\t "s, ""},
      {"\0 hi\0 there \0"s, "hi there"},
      {long300, std::string(256, 'x')},
      {wide, wide.substr(0, 256 * 3)},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeFeedback(c.in), c.out);
  EXPECT_EQ(sanitizeFeedback(std::nullopt), "");
}

TEST(TelemetryRules, SwitchPlatformAndTimestamp) {
  // Only the exact texts "0" and "false" switch telemetry off; absent, empty, "no" and upper-case
  // "FALSE" all leave it on.
  const std::pair<std::optional<std::string>, bool> switches[] = {
      {std::nullopt, true}, {"1", true}, {"0", false},   {"false", false},
      {"no", true},         {"", true},  {"FALSE", true}};
  for (auto& [text, on] : switches)
    EXPECT_EQ(telemetryEnabledFromText(text), on) << text.value_or("(none)");

  struct Platform {
    bool shell;
    std::string name;
    std::string out;
  };
  // In the shell the three known names map to fixed ids, and any other name becomes the third
  // argument, a hyphen and the name, with "unknown" for an empty one; outside the shell the result
  // is "browser-dev" whatever the name.
  const Platform platforms[] = {
      {true, "Win32", "windows-x86_64"},      {true, "MacIntel", "macos-x86_64"},
      {true, "Linux x86_64", "linux-x86_64"}, {true, "FreeBSD amd64", "shelly-FreeBSD amd64"},
      {true, "", "shelly-unknown"},           {false, "Win32", "browser-dev"}};
  for (const Platform& p : platforms)
    EXPECT_EQ(telemetryPlatform(p.shell, p.name, "shelly"), p.out) << p.name;

  // Milliseconds since the epoch are written as UTC with three fraction digits and a trailing Z.
  EXPECT_EQ(formatTelemetryTimestamp(kTs), "2025-03-01T18:04:05.123Z");
  EXPECT_EQ(formatTelemetryTimestamp(0), "1970-01-01T00:00:00.000Z");
  // A value ending in 999 checks that the last millisecond of a day is not rounded into the next
  // one.
  EXPECT_EQ(formatTelemetryTimestamp(951868799999), "2000-02-29T23:59:59.999Z");
}

/// A client on a real store and HTTP client, posting to the local collector.
class TelemetryTest : public test::CollectorTest {
 protected:
  // Each run gets an empty store directory, an HTTP client that trusts the collector's CA file so
  // HTTPS to the local collector verifies, and the platform name "Win32", which the tests below
  // show is allowed to send.
  void SetUp() override {
    CollectorTest::SetUp();
    dir_ = test::freshTempDir("telemetry");
    store_ = KeyValueStore::open(dir_);
    http_ = std::make_unique<HttpClient>(HttpClientOptions{.caFile = collector_->caFile()});
    host_.store = store_.get();
    host_.http = http_.get();
    host_.platformName = "Win32";
    host_.randomUuid = randomUuidV4;
    host_.telemetryEndpoint = collector_->eventsUrl();
    // The tests below change host_'s fields after this and expect the client to act on the new
    // values, so host_ must stay alive as long as client_.
    client_ = std::make_unique<TelemetryClient>(host_, [] { return kTs; });
  }

  /// Polls until every post called back (at most `limit`); true when they all did.
  bool drain(std::chrono::milliseconds limit = 8000ms) {
    // The deadline uses the steady clock, so a change of wall-clock time cannot stretch or cut the
    // wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (http_->pending() > 0 && std::chrono::steady_clock::now() < end) {
      // Each poll gives the HTTP client a chance to finish posts and report them; the 5 ms sleep
      // keeps the loop from spinning.
      http_->poll();
      std::this_thread::sleep_for(5ms);
    }
    // Returning false on a timeout lets callers ASSERT instead of hanging.
    return http_->pending() == 0;
  }

  /// The bodies the collector received, parsed with their field order kept.
  std::vector<ordered_json> events() {
    std::vector<ordered_json> out;
    // One body per received request; a body that is not JSON makes parse throw and fails the test.
    for (const auto& r : collector_->requests()) out.push_back(ordered_json::parse(r.body));
    return out;
  }

  // Top-level keys in body order, used to check the envelope's field order.
  static std::vector<std::string> keys(const ordered_json& j) {
    std::vector<std::string> out;
    for (auto& [k, v] : j.items()) out.push_back(k);
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<HttpClient> http_;
  HostServices host_;
  // Members are destroyed in reverse order, so client_ goes before http_ and store_, which it
  // reaches through host_.
  std::unique_ptr<TelemetryClient> client_;
};

// Reading the callsign cleans the stored value and writes the clean one back: " José " trims to
// "José" and losing the é leaves "Jos".
TEST_F(TelemetryTest, StoredSettingsAreCleanedAndKept) {
  store_->set(TELEMETRY_KEYS.friendlyName, " Jos\u00e9 ");
  EXPECT_EQ(client_->getCallsign(), "Jos");
  EXPECT_EQ(store_->get(TELEMETRY_KEYS.friendlyName), "Jos") << "rewritten at its read";
  EXPECT_EQ(client_->setCallsign("  Ace Pilot 2000 "), "Ace Pilo");
  EXPECT_EQ(store_->get(TELEMETRY_KEYS.friendlyName), "Ace Pilo");

  // The stored id has 36 characters, the length of a hyphenated UUID from randomUuidV4.
  client_->ensureInstallId();
  const auto id = store_->get(TELEMETRY_KEYS.installId);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(client_->getInstallId(), id) << "kept once made";
  store_->clear();
  // getInstallId itself draws and stores a new id when the store holds none.
  EXPECT_NE(client_->getInstallId(), id) << "a cleared store draws a new one";

  // The cleared store also lost any acknowledgement, so consent is needed.
  EXPECT_TRUE(client_->needsTelemetryConsent());
  client_->acknowledgeTelemetryConsent();
  EXPECT_EQ(store_->get(TELEMETRY_KEYS.consentAck), "1");
  EXPECT_FALSE(client_->needsTelemetryConsent());
  store_->set(TELEMETRY_KEYS.consentAck, "yes");
  EXPECT_TRUE(client_->needsTelemetryConsent()) << "only \"1\" is an acknowledgement";

  // Switching off writes "0" and removes the need for consent although the stored acknowledgement
  // is not "1".
  client_->setTelemetryEnabled(false);
  EXPECT_EQ(store_->get(TELEMETRY_KEYS.enabled), "0");
  EXPECT_FALSE(client_->needsTelemetryConsent()) << "switched off, the panel never opens";
  client_->setTelemetryEnabled(true);
  EXPECT_EQ(store_->get(TELEMETRY_KEYS.enabled), "1");

  store_->clear();
  host_.store = nullptr;
  EXPECT_FALSE(client_->needsTelemetryConsent()) << "with no store no callsign could be kept";
}

// On Win32 with a callsign there are four lines; the install line shows the id's first eight
// characters and an ellipsis.
TEST_F(TelemetryTest, StatusLines) {
  client_->setCallsign("Neo");
  // On a fresh store this call draws the id, so the status line has one to show.
  const auto id = client_->getInstallId();
  EXPECT_EQ(client_->telemetryStatusLines(),
            (std::vector<std::string>{"telemetry: on", "install: " + id->substr(0, 8) + "\u2026",
                                      "callsign: Neo", "endpoint: " + collector_->eventsUrl()}));

  // Changing only the platform to a Linux shell turns the first line to "off" and adds a fifth
  // runtime line, though the stored switch never changed.
  host_.platformName = "Linux x86_64";
  client_->setCallsign("");
  auto lines = client_->telemetryStatusLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "telemetry: off");
  EXPECT_EQ(lines[2], "callsign: (unset)");
  EXPECT_EQ(lines[4],
            "runtime: linux " + std::string(telemetryShellName()) + " shell (send blocked)");

  host_.store = nullptr;
  lines = client_->telemetryStatusLines();
  // Without a store no install id can be read or drawn.
  EXPECT_EQ(lines[1], "install: none");
}

// game_start waits for consent, is never started twice at once, and only a success marks it sent,
// so one failed attempt and one good one make exactly two requests.
TEST_F(TelemetryTest, GameStartGoesOnceAfterConsentAndOnlyASuccessLatches) {
  client_->setCallsign("Neo");
  client_->sendGameStart();
  EXPECT_FALSE(client_->gameStartInFlight()) << "no consent yet";
  client_->acknowledgeTelemetryConsent();

  // The collector answers every request with this status until told otherwise.
  collector_->answerWith("500");
  client_->sendGameStart();
  client_->sendGameStart();  // one in flight already
  EXPECT_TRUE(client_->gameStartInFlight());
  ASSERT_TRUE(drain());
  EXPECT_FALSE(client_->gameStartSent()) << "a 500 leaves it unsent";
  EXPECT_EQ(collector_->requests().size(), 1u);

  collector_->answerWith("204");
  client_->sendGameStart();  // the next title visit
  ASSERT_TRUE(drain());
  EXPECT_TRUE(client_->gameStartSent());
  client_->sendGameStart();
  EXPECT_FALSE(client_->gameStartInFlight()) << "sent once per program run";
  ASSERT_TRUE(drain());

  const auto requests = collector_->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/korvanite/telemetry/v1/events");
    EXPECT_EQ(r.header("Content-Type"), std::vector<std::string>{"application/json"});
  }
  const ordered_json e = ordered_json::parse(requests[1].body);
  // friendlyName is present because a callsign was set.
  EXPECT_EQ(keys(e), (std::vector<std::string>{"schema", "event", "ts", "installId", "friendlyName",
                                               "appVersion", "platform", "build"}));
  EXPECT_EQ(e["schema"], 1);
  EXPECT_EQ(e["event"], "game_start");
  EXPECT_EQ(e["ts"], "2025-03-01T18:04:05.123Z");
  EXPECT_EQ(e["installId"], *store_->get(TELEMETRY_KEYS.installId));
  EXPECT_EQ(e["friendlyName"], "Neo");
  EXPECT_EQ(e["appVersion"], "1.1.0");
  EXPECT_EQ(e["platform"], "windows-x86_64");
  EXPECT_EQ(e["build"], "release");
}

// Consent is never acknowledged here, yet run_end and feedback both go; only game_start waits for
// it.
TEST_F(TelemetryTest, RunEndAndFeedbackBodies) {
  client_->sendRunEnd(
      {.score = 12345, .bestScore = 20000, .elapsedMs = 61234.5, .level = 4, .comboMultiplier = 3});
  // Removing the NULs and trimming the ends leaves "more walls please".
  client_->sendFeedback("\0  more walls\0 please  "s);
  client_->sendFeedback(" \t ");  // nothing left to send
  ASSERT_TRUE(drain());
  auto got = events();
  ASSERT_EQ(got.size(), 2u);
  // run_end and feedback are unordered; sort them by name.
  if (got[0]["event"] != "feedback") std::swap(got[0], got[1]);
  const ordered_json& feedback = got[0];
  const ordered_json& runEnd = got[1];

  EXPECT_EQ(keys(runEnd), (std::vector<std::string>{"schema", "event", "ts", "installId",
                                                    "appVersion", "platform", "build", "run"}))
      << "no friendlyName without a callsign";
  EXPECT_EQ(keys(runEnd["run"]), (std::vector<std::string>{"score", "bestScore", "elapsedMs",
                                                           "level", "comboMultiplier"}));
  EXPECT_EQ(runEnd["run"]["score"], 12345);
  EXPECT_EQ(runEnd["run"]["bestScore"], 20000);
  // elapsedMs keeps its fraction in the JSON number.
  EXPECT_EQ(runEnd["run"]["elapsedMs"], 61234.5);
  EXPECT_EQ(runEnd["run"]["level"], 4);
  EXPECT_EQ(runEnd["run"]["comboMultiplier"], 3);

  EXPECT_EQ(feedback["event"], "feedback");
  // The feedback object is the envelope's last field, where run sits in run_end.
  EXPECT_EQ(keys(feedback).back(), "feedback");
  EXPECT_EQ(feedback["feedback"], ordered_json({{"text", "more walls please"}}));
}

// Consent is acknowledged in every case, so each blocker is tested alone: a stored "false", no
// store, and a Linux shell platform.
TEST_F(TelemetryTest, NothingIsSentWhenOffWithoutAStoreOrOnLinux) {
  const RunRecord run{.score = 1};
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"switched off", [&] { store_->set(TELEMETRY_KEYS.enabled, "false"); }},
      {"no store", [&] { host_.store = nullptr; }},
      {"Linux shell", [&] { host_.platformName = "Linux x86_64"; }},
  };
  for (const Case& c : cases) {
    // Running SetUp again gives each case a new store, HTTP client and telemetry client, and
    // resets the host_ fields the previous case changed.
    SetUp();
    client_->acknowledgeTelemetryConsent();
    // The change comes after the acknowledgement, so in the no-store case the acknowledgement was
    // written first.
    c.setUp();
    client_->sendGameStart();
    client_->sendRunEnd(run);
    client_->sendFeedback("hello");
    // No pending post means no request was even started, not merely that one failed.
    EXPECT_EQ(http_->pending(), 0u) << c.name;
    EXPECT_FALSE(client_->gameStartInFlight()) << c.name;
    if (!host_.store) {
      EXPECT_FALSE(client_->buildEnvelope("game_start")) << "no id, no event";
    }
  }
  ASSERT_TRUE(drain());
  EXPECT_TRUE(collector_->requests().empty());
}

TEST_F(TelemetryTest, ACollectorThatNeverAnswersIsAbandonedAfterFiveSeconds) {
  // "hang" makes the collector take requests and never reply.
  collector_->answerWith("hang");
  std::optional<bool> result;
  const auto start = std::chrono::steady_clock::now();
  client_->postTelemetry(*client_->buildEnvelope("game_start"), [&](bool ok) { result = ok; });
  client_->sendRunEnd({.score = 5});  // returns at once as well: the posts run elsewhere
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(http_->pending(), 2u);
  // The 12 s limit leaves room past the 5 s abort, so drain does not give up first.
  ASSERT_TRUE(drain(12000ms));
  const auto waited = std::chrono::steady_clock::now() - start;
  // An abandoned post reports false to its callback.
  EXPECT_EQ(result, false);
  EXPECT_GE(waited, 4900ms) << "the abort comes at 5 s, not before";
  EXPECT_EQ(collector_->requests().size(), 2u) << "both reached the collector";
}

}  // namespace
}  // namespace korv
