// Event checks: the envelope's fields and types, the known events and their bodies. Anything
// not exactly as the game sends it is refused with a short reason.
#include "event.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace collector {
namespace {

using nlohmann::json;

// Each run_end integer is parsed as int64 and refused unless it falls in a closed range bounded by
// one of these limits; kMaxScore bounds both score and bestScore.
constexpr int64_t kMaxScore = 1'000'000'000'000;
// 30 × 24 × 3600 × 1000 = 2,592,000,000 ms; readRun refuses any elapsedMs above this.
constexpr double kMaxElapsedMs = 30.0 * 24 * 3600 * 1000;  // a month of play
constexpr int64_t kMaxLevel = 10'000;
constexpr int64_t kMaxCombo = 10'000;
// Counted in code points by text(), but friendlyName is also limited to printable ASCII, so it is
// at most 8 bytes as well.
constexpr size_t kMaxCallsign = 8;
constexpr size_t kMaxFeedback = 256;
constexpr size_t kMaxShortText = 64;

// Thrown by every check in the anonymous namespace and caught only in parseEvent, which copies
// `why` into Parsed::error.
struct Refused {
  std::string why;
};

/// Parses strictly: UTF-8, one value, no key twice in an object.
json parseStrict(std::string_view body) {
  // A stack with one key set per open object, so the same key inside a nested object and in its
  // parent is not counted as a repeat.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  // The callback always returns true, so nothing is dropped from the result; it only sets
  // `duplicate`, which is checked once parsing has finished.
  json::parser_callback_t cb = [&](int, json::parse_event_t ev, json& parsed) {
    if (ev == json::parse_event_t::object_start) keys.emplace_back();
    if (ev == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (ev == json::parse_event_t::key && !keys.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      duplicate = true;
    return true;
  };
  json j;
  try {
    // Malformed text, text left over after the one value, and invalid UTF-8 in strings all raise
    // parse_error here.
    j = json::parse(body.begin(), body.end(), cb);
  } catch (const json::parse_error&) {
    throw Refused{"body is not valid JSON in UTF-8"};
  }
  // Checked only after a successful parse, so a body that is both malformed and repetitive is
  // reported as not valid JSON.
  if (duplicate) throw Refused{"a field appears twice"};
  return j;
}

/// Refuses any field outside `allowed` and any missing field of `required`.
void checkFields(const json& obj, const std::vector<std::string>& required,
                 const std::vector<std::string>& optional, const std::string& where) {
  // Unknown fields are looked for before missing ones, so a body with both reports the unknown
  // field; `where` prefixes the name, e.g. "unknown field run.foo".
  for (auto& [k, v] : obj.items()) {
    const bool known = std::count(required.begin(), required.end(), k) ||
                       std::count(optional.begin(), optional.end(), k);
    if (!known) throw Refused{"unknown field " + where + k};
  }
  for (const std::string& k : required)
    if (!obj.contains(k)) throw Refused{"missing field " + where + k};
}

// Requires a string of 1 to maxChars code points; bytes of 0x80 and above pass, so any non-ASCII
// text is accepted. Only the key "text" may hold control bytes other than NUL, DEL among them.
std::string text(const json& obj, const std::string& key, size_t maxChars) {
  const json& v = obj.at(key);
  if (!v.is_string()) throw Refused{key + " must be text"};
  std::string s = v.get<std::string>();
  // The parser has already rejected invalid UTF-8, so this is the character count: "né" is 3 bytes
  // but 2 code points.
  const size_t n = codePoints(s);
  if (n == 0 || n > maxChars)
    throw Refused{key + " must have 1 to " + std::to_string(maxChars) + " characters"};
  // Feedback may hold tabs and line breaks; nothing may hold NUL.
  for (unsigned char c : s)
    if ((c < 0x20 || c == 0x7F) && (key != "text" || c == 0))
      throw Refused{key + " holds a control character"};
  return s;
}

int64_t integer(const json& obj, const std::string& key, int64_t lo, int64_t hi) {
  const json& v = obj.at(key);
  if (!v.is_number_integer()) throw Refused{"run." + key + " must be a whole number"};
  // An unsigned value above INT64_MAX is clamped rather than read as a negative int64; every `hi`
  // passed in is below INT64_MAX, so the range check then refuses it.
  const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)
                        ? INT64_MAX
                        : v.get<int64_t>();
  if (n < lo || n > hi) throw Refused{"run." + key + " is out of range"};
  return n;
}

void readRun(const json& run, Event& e) {
  if (!run.is_object()) throw Refused{"run must be an object"};
  checkFields(run, {"score", "bestScore", "elapsedMs", "level", "comboMultiplier"}, {}, "run.");
  e.score = integer(run, "score", 0, kMaxScore);
  // The lower bound is the score just read, so a bestScore below score is refused; score has to be
  // read first for this.
  e.bestScore = integer(run, "bestScore", *e.score, kMaxScore);
  const json& ms = run.at("elapsedMs");
  // is_number also accepts integers, so both 90000 and 90000.5 pass when they lie in 0 to
  // kMaxElapsedMs.
  if (!ms.is_number() || !std::isfinite(ms.get<double>()) || ms.get<double>() < 0 ||
      ms.get<double>() > kMaxElapsedMs)
    throw Refused{"run.elapsedMs must be a number of ms"};
  e.elapsedMs = ms.get<double>();
  e.level = integer(run, "level", 1, kMaxLevel);
  e.comboMultiplier = integer(run, "comboMultiplier", 1, kMaxCombo);
}

void readFeedback(const json& fb, Event& e) {
  if (!fb.is_object()) throw Refused{"feedback must be an object"};
  checkFields(fb, {"text"}, {}, "feedback.");
  e.feedback = text(fb, "text", kMaxFeedback);
}

Event readEvent(const json& j) {
  if (!j.is_object()) throw Refused{"the body must be one JSON object"};
  // operator[] on a const json must not be given a missing key, hence the contains check; a
  // missing schema becomes null and fails the integer test, as does 1.0.
  const json& schema = j.contains("schema") ? j["schema"] : json();
  if (!schema.is_number_integer() || schema.get<int64_t>() != 1)
    throw Refused{"schema must be the number 1"};
  if (!j.contains("event") || !j["event"].is_string()) throw Refused{"event must be text"};
  Event e;
  e.event = j["event"].get<std::string>();
  // friendlyName is the only optional top-level field; run and feedback are required only for
  // their own event, and checkFields refuses them as unknown on any other event.
  std::vector<std::string> required = {"schema",     "event",    "ts",   "installId",
                                       "appVersion", "platform", "build"};
  if (e.event == "run_end")
    required.push_back("run");
  else if (e.event == "feedback")
    required.push_back("feedback");
  else if (e.event != "game_start")
    throw Refused{"unknown event"};
  checkFields(j, required, {"friendlyName"}, "");
  // 24 is exactly the length of the timestamp shape that isIsoTimestamp accepts.
  e.clientTs = text(j, "ts", 24);
  if (!isIsoTimestamp(e.clientTs)) throw Refused{"ts must look like 2025-03-01T18:04:05.123Z"};
  e.installId = text(j, "installId", 36);
  if (!isUuidV4(e.installId)) throw Refused{"installId must be a UUID version 4"};
  // Lowercased only after the UUID check, so one install sending upper or lower case hex is stored
  // under one value.
  std::transform(e.installId.begin(), e.installId.end(), e.installId.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (j.contains("friendlyName")) {
    e.friendlyName = text(j, "friendlyName", kMaxCallsign);
    // Bytes outside 32 to 126 are refused here, so multibyte UTF-8 that text() let through is
    // refused for friendlyName.
    for (unsigned char c : *e.friendlyName)
      if (c < 32 || c > 126) throw Refused{"friendlyName must be printable ASCII"};
  }
  e.appVersion = text(j, "appVersion", kMaxShortText);
  e.platform = text(j, "platform", kMaxShortText);
  e.build = text(j, "build", kMaxShortText);
  // checkFields has already required "run" or "feedback" for these events, so the const operator[]
  // finds the key.
  if (e.event == "run_end") readRun(j["run"], e);
  if (e.event == "feedback") readFeedback(j["feedback"], e);
  return e;
}

// Callers pass spans that lie within a 24-character string whose digit positions isIsoTimestamp
// has already confirmed.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Counts every byte that is not a continuation byte (10xxxxxx); it does not check the encoding
// itself.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool isIsoTimestamp(std::string_view ts) {
  if (ts.size() != 24) return false;
  // 'd' marks a position that must be a digit; every other character must match exactly.
  const std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(ts[i]));
    if (shape[i] == 'd' ? !digit : ts[i] != shape[i]) return false;
  }
  int y, mo, d, h, mi, s;
  // The return values are ignored because the shape loop above has already confirmed these
  // positions are digits.
  digits(ts, 0, 4, y), digits(ts, 5, 2, mo), digits(ts, 8, 2, d);
  digits(ts, 11, 2, h), digits(ts, 14, 2, mi), digits(ts, 17, 2, s);
  using namespace std::chrono;
  const year_month_day date{year(y), month(unsigned(mo)), day(unsigned(d))};
  // ok() refuses dates such as 2025-02-30 and months 00 or 13 but accepts 2024-02-29; a seconds
  // value of 60 is refused.
  return date.ok() && h < 24 && mi < 60 && s < 60;
}

bool isUuidV4(std::string_view id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (id[i] != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(id[i]))) {
      return false;
    }
  }
  // Index 14 is the version digit, the first of the third group; index 19, the first of the fourth
  // group, is the variant digit and must be 8, 9, a or b in either case.
  return id[14] == '4' && std::string_view("89abAB").find(id[19]) != std::string_view::npos;
}

bool isJsonContentType(std::string_view ct) {
  std::string t;
  // Every space and tab is removed and everything is lowercased, so "Application/JSON;
  // Charset=UTF-8" matches while a quoted charset does not.
  for (char c : ct)
    if (c != ' ' && c != '\t') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t == "application/json" || t == "application/json;charset=utf-8";
}

Parsed parseEvent(std::string_view body) {
  // The size is checked on the raw bytes before any parsing.
  if (body.size() > kMaxBodyBytes) return {std::nullopt, "body larger than 8 KiB"};
  try {
    return {readEvent(parseStrict(body)), ""};
  } catch (const Refused& r) {
    return {std::nullopt, r.why};
  } catch (const nlohmann::json::exception&) {
    // Refused is caught first; any other json exception, such as a failed get or at, gets this
    // generic reason, and other exception types propagate.
    return {std::nullopt, "body does not match the event envelope"};
  }
}

}  // namespace collector
