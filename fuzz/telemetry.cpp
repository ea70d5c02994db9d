// The telemetry envelope from any callsign and feedback text: always one JSON object with
// the fields the collector expects, whatever bytes the player typed.
// Input: callsign, NUL, feedback text.
#include "fuzz_check.h"
#include "fuzz_store.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  // Split at the first NUL: the callsign before it, the feedback after; without a NUL the feedback
  // is empty.
  auto [callsign, feedback] = fuzz::splitAtNul<2>(data, size);
  KeyValueStore& store = fuzz::scratchStore("telemetry");
  HostServices host;
  host.store = &store;
  host.platformName = "Win32";
  // A fixed UUID and clock, so the body depends only on the two texts.
  host.randomUuid = [] { return std::string("00000000-0000-4000-8000-000000000000"); };
  TelemetryClient client(host, [] { return int64_t{1700000000123}; });
  client.setCallsign(callsign);

  auto event = client.buildFeedbackEvent(feedback);
  // A missing event is allowed only when sanitising left no feedback text.
  if (!event) {
    fuzz::check(sanitizeFeedback(feedback).empty(), "feedback with text was not sent");
    return 0;
  }
  const std::string body = telemetryBody(*event);
  // Parsed without exceptions: a malformed body gives a discarded value, which is not an object
  // and fails the check.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  fuzz::check(parsed.is_object(), "the body is no JSON object", body);
  fuzz::check(parsed["event"] == "feedback" && parsed["feedback"]["text"].is_string() &&
                  !parsed["feedback"]["text"].get<std::string>().empty(),
              "the feedback is missing", body);
  const std::string name = client.getCallsign();
  // An empty stored callsign must leave the field out entirely; otherwise the field must equal it.
  fuzz::check(name.empty() ? !parsed.contains("friendlyName") : parsed["friendlyName"] == name,
              "the callsign is not the stored one", body);

  // Extreme numbers: the score grows with the input size and the elapsed time is 1e300, and the
  // run_end body must still parse as one JSON object.
  RunRecord run{.score = static_cast<long long>(size) * 1000003, .elapsedMs = 1e300};
  auto end = client.buildRunEndEvent(run);
  fuzz::check(end && nlohmann::json::parse(telemetryBody(*end), nullptr, false).is_object(),
              "a run_end body is no JSON object");
  return 0;
}
