// Telemetry client: store-backed settings, the event envelope and the posts.
#include "game/telemetry/telemetry.h"

#include <chrono>
#include <cstdio>

#include "game/balance/palette.h"
#include "host/product.h"
#include "host/host.h"
#include "host/net/http_client.h"
#include "host/store/key_value_store.h"

// KORV_TELEMETRY_HOST and KORV_SHELL_NAME come from the build (CMake cache variables).

namespace korv {
namespace {

/// Length in bytes of the UTF-8 sequence at `i` and its code point; a broken byte counts as
/// one character of its own.
size_t utf8At(std::string_view s, size_t i, char32_t& cp) {
  const unsigned char c = s[i];
  // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
  // 11110xxx gives 4. A continuation byte (10xxxxxx) or 0xF8..0xFF gives 0. Example: 0xE2 >> 4 ==
  // 0xE, so the length is 3.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A bad lead byte, or a sequence cut short by the end of the string, yields U+FFFD and a step of
  // 1. Every caller therefore advances by at least one byte and never reads past s.size().
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  // Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = s[i + k];
    // When a continuation byte is missing, only the lead byte is consumed, so the byte that broke
    // the sequence is read again as the start of the next character.
    if ((d & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  return n;
}

// White space as text trimming knows it: ASCII, no-break and the Unicode spaces.
bool isTrimSpace(char32_t c) {
  // 0x09..0x0D covers tab, line feed, vertical tab, form feed and carriage return. 0x2000..0x200A
  // covers the typographic spaces, and 0xFEFF is the byte-order mark.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  char32_t cp;
  while (begin < s.size()) {
    size_t n = utf8At(s, begin, cp);
    if (!isTrimSpace(cp)) break;
    begin += n;
  }
  // The second pass walks to the end but moves keep only past non-space characters, so trailing
  // spaces drop out. Input that is all spaces leaves begin == keep and yields an empty view.
  size_t end = begin, keep = begin;  // keep: end of the last non-space character
  while (end < s.size()) {
    size_t n = utf8At(s, end, cp);
    end += n;
    if (!isTrimSpace(cp)) keep = end;
  }
  // The result is a view into s, so the caller's string must outlive it. sanitizeFeedback keeps
  // noNul alive for exactly that reason.
  return s.substr(begin, keep - begin);
}

/// The first `count` characters of `s`.
std::string_view firstChars(std::string_view s, size_t count) {
  size_t i = 0;
  char32_t cp;
  // Counts code points, not bytes, and a broken byte counts as one. Example: firstChars("héllo",
  // 2) keeps 3 bytes, "hé". A count beyond the end returns all of s.
  for (size_t k = 0; k < count && i < s.size(); ++k) i += utf8At(s, i, cp);
  return s.substr(0, i);
}

int64_t systemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string sanitizeCallsign(std::optional<std::string_view> value) {
  std::string out;
  // Trimming comes first, code-point aware. Then every byte outside 32..126 is dropped, whether
  // char is signed or not, so any multi-byte character vanishes whole. Example: "  Zé-9 " becomes
  // "Z-9".
  for (char c : trim(value.value_or("")))
    if (c >= 32 && c <= 126) out += c;
  // After the filter every character is one byte, so cutting at 8 bytes keeps exactly 8
  // characters.
  if (out.size() > kCallsignMaxChars) out.resize(kCallsignMaxChars);
  return out;
}

std::string sanitizeFeedback(std::optional<std::string_view> value) {
  std::string noNul;
  for (char c : value.value_or(""))
    if (c != '\0') noNul += c;
  // NULs go before trimming, and the 256 cap counts code points, so multi-byte text can run past
  // 256 bytes. Input that is empty or all spaces gives "".
  return std::string(firstChars(trim(noNul), kFeedbackMaxChars));
}

bool telemetryEnabledFromText(const std::optional<std::string>& stored) {
  // Only the exact texts "0" and "false" switch telemetry off. "FALSE", "no" or an empty string
  // leave it on.
  return !stored || (*stored != "0" && *stored != "false");
}

std::string telemetryPlatform(bool insideShell, const std::string& platformName,
                              std::string_view shellName) {
  // Outside the shell the platform name is ignored.
  if (!insideShell) return "browser-dev";
  if (platformName == "Win32") return "windows-x86_64";
  if (platformName == "MacIntel") return "macos-x86_64";
  if (platformName == "Linux x86_64") return "linux-x86_64";
  // Any other platform becomes the shell name, a dash and the raw name. An empty name becomes
  // "<shell>-unknown".
  return std::string(shellName) + "-" + (platformName.empty() ? "unknown" : platformName);
}

std::string formatTelemetryTimestamp(int64_t unixMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds(unixMs)};
  // floor, not truncation, so times before 1970 fall on the right day. Example: -1 ms gives day
  // 1969-12-31, and t - day = 86,399,999 ms prints 23:59:59.999Z. Likewise 1234 gives
  // 1970-01-01T00:00:01.234Z.
  const sys_days day = floor<days>(t);
  const year_month_day ymd(day);
  const hh_mm_ss hms(t - day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return buf;
}

// Indent -1 means compact output and ensure_ascii false keeps UTF-8 as is. The replace handler
// writes U+FFFD for invalid bytes instead of letting dump throw.
std::string telemetryBody(const nlohmann::ordered_json& event) {
  // Text the player typed may hold broken UTF-8; it goes out with replacement characters.
  return event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string builtInTelemetryEndpoint() {
  // KORV_TELEMETRY_HOST must expand to a string; the literal path follows it.
  return std::string("https://") + KORV_TELEMETRY_HOST + TELEMETRY_PATH;
}

std::string_view telemetryShellName() {
  return KORV_SHELL_NAME;
}

// ---- TelemetryClient ----------------------------------------------------------------------

TelemetryClient::TelemetryClient(HostServices& host, WallClock now)
    : host_(host),
      now_(now ? std::move(now) : WallClock(systemNowMs)),
      endpoint_(host.telemetryEndpoint.empty() ? builtInTelemetryEndpoint()
                                               : host.telemetryEndpoint) {}

std::optional<std::string> TelemetryClient::read(const char* key) {
  // Without a store every key reads as missing, so telemetry then counts as enabled and consent as
  // not given.
  return host_.store ? host_.store->get(key) : std::nullopt;
}

void TelemetryClient::write(const char* key, const std::string& value) {
  if (host_.store) host_.store->set(key, value);
}

std::optional<std::string> TelemetryClient::getInstallId() {
  if (!host_.store) return std::nullopt;
  std::optional<std::string> id = read(TELEMETRY_KEYS.installId);
  // A stored empty id counts as missing and is replaced with a fresh one.
  if (id && !id->empty()) return id;
  // Without a UUID source no id exists, so buildEnvelope fails and no event can be sent.
  if (!host_.randomUuid) return std::nullopt;
  std::string fresh = host_.randomUuid();
  write(TELEMETRY_KEYS.installId, fresh);
  return fresh;
}

std::string TelemetryClient::getCallsign() {
  const std::string stored = read(TELEMETRY_KEYS.friendlyName).value_or("");
  std::string clean = sanitizeCallsign(stored);
  // Writing back only when the text changed repairs a hand-edited store entry the first time it is
  // read, without rewriting it on every call.
  if (clean != stored) write(TELEMETRY_KEYS.friendlyName, clean);
  return clean;
}

std::string TelemetryClient::setCallsign(std::string_view text) {
  std::string clean = sanitizeCallsign(text);
  // Returns what was kept so the caller can show it. Example: "  starpilot99 " is stored as
  // "starpilo".
  write(TELEMETRY_KEYS.friendlyName, clean);
  return clean;
}

bool TelemetryClient::isTelemetryEnabled() {
  return telemetryEnabledFromText(read(TELEMETRY_KEYS.enabled));
}

void TelemetryClient::setTelemetryEnabled(bool on) {
  write(TELEMETRY_KEYS.enabled, on ? "1" : "0");
}

bool TelemetryClient::isLinuxShell() const {
  // The Linux shell blocks sending whatever the stored switch says; telemetryActive below combines
  // both checks.
  return host_.insideShell && host_.platformName == "Linux x86_64";
}

bool TelemetryClient::telemetryActive() {
  return isTelemetryEnabled() && !isLinuxShell();
}

bool TelemetryClient::consentAcknowledged() {
  return read(TELEMETRY_KEYS.consentAck) == "1";
}

bool TelemetryClient::needsTelemetryConsent() {
  // Without a store nothing could be kept or sent, and the consent panel would never let
  // the player through: no callsign could ever be stored.
  return host_.store && telemetryActive() && !consentAcknowledged();
}

void TelemetryClient::acknowledgeTelemetryConsent() {
  write(TELEMETRY_KEYS.consentAck, "1");
}

std::string TelemetryClient::platform() const {
  return telemetryPlatform(host_.insideShell, host_.platformName, telemetryShellName());
}

std::optional<nlohmann::ordered_json> TelemetryClient::buildEnvelope(const char* event) {
  // This may create and store the install id, and getCallsign below may rewrite the stored
  // callsign, so building an event can write to the store.
  std::optional<std::string> id = getInstallId();
  if (!id) return std::nullopt;
  nlohmann::ordered_json e;
  // ordered_json keeps insertion order, so fields go out as schema, event, ts, installId,
  // friendlyName (only when set), appVersion, platform, build.
  e["schema"] = 1;
  e["event"] = event;
  e["ts"] = formatTelemetryTimestamp(now_());
  e["installId"] = *id;
  if (std::string name = getCallsign(); !name.empty()) e["friendlyName"] = name;
  e["appVersion"] = product::version();
  e["platform"] = platform();
  e["build"] = TELEMETRY_BUILD;
  return e;
}

std::optional<nlohmann::ordered_json> TelemetryClient::buildRunEndEvent(const RunRecord& run) {
  auto e = buildEnvelope("run_end");
  if (!e) return std::nullopt;
  nlohmann::ordered_json r;
  r["score"] = run.score;
  r["bestScore"] = run.bestScore;
  r["elapsedMs"] = run.elapsedMs;
  r["level"] = run.level;
  r["comboMultiplier"] = run.comboMultiplier;
  (*e)["run"] = std::move(r);
  return e;
}

std::optional<nlohmann::ordered_json> TelemetryClient::buildFeedbackEvent(std::string_view text) {
  std::string clean = sanitizeFeedback(text);
  // The check comes before the envelope, so blank feedback never builds or posts an event.
  if (clean.empty()) return std::nullopt;
  auto e = buildEnvelope("feedback");
  if (e) (*e)["feedback"] = {{"text", std::move(clean)}};
  return e;
}

void TelemetryClient::postTelemetry(const nlohmann::ordered_json& event,
                                    std::function<void(bool)> done) {
  // Without an HTTP client, done(false) runs at once, inside this call.
  if (!host_.http) {
    if (done) done(false);
    return;
  }
  HttpRequest req;
  req.url = endpoint_;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = telemetryBody(event);
  req.timeoutMs = TELEMETRY_TIMEOUT_MS;
  host_.http->post(std::move(req), std::move(done));
}

void TelemetryClient::sendGameStart() {
  // One request at a time, and no more once a post has succeeded. Unlike sendRunEnd and
  // sendFeedback, this also requires acknowledged consent.
  if (latch_->sent || latch_->inFlight) return;
  if (!telemetryActive() || !consentAcknowledged()) return;
  auto event = buildEnvelope("game_start");
  if (!event) return;
  // inFlight is set before posting, so a done(false) that runs synchronously clears it again
  // before postTelemetry returns.
  latch_->inFlight = true;
  // The lambda holds its own copy of the shared latch, so it stays valid even after telemetry()
  // replaces the client. A failure clears inFlight without setting sent, so a later call tries
  // again.
  postTelemetry(*event, [latch = latch_](bool ok) {
    latch->inFlight = false;
    if (ok) latch->sent = true;
  });
}

void TelemetryClient::sendRunEnd(const RunRecord& run) {
  if (!telemetryActive()) return;
  // Posted without a callback; the outcome is not observed.
  if (auto event = buildRunEndEvent(run)) postTelemetry(*event);
}

void TelemetryClient::sendFeedback(std::string_view text) {
  if (!telemetryActive()) return;
  if (auto event = buildFeedbackEvent(text)) postTelemetry(*event);
}

std::vector<std::string> TelemetryClient::telemetryStatusLines() {
  std::vector<std::string> lines;
  lines.push_back(telemetryActive() ? "telemetry: on" : "telemetry: off");
  std::optional<std::string> id = getInstallId();
  // Shows the first 8 code points and an ellipsis, e.g. "install: 3f2a9c1e…". Building the status
  // can create an id as a side effect.
  lines.push_back(id ? "install: " + std::string(firstChars(*id, 8)) + "\u2026" : "install: none");
  std::string name = getCallsign();
  lines.push_back("callsign: " + (name.empty() ? std::string("(unset)") : name));
  lines.push_back("endpoint: " + endpoint_);
  if (isLinuxShell())
    lines.push_back("runtime: linux " + std::string(telemetryShellName()) +
                    " shell (send blocked)");
  return lines;
}

}  // namespace korv
