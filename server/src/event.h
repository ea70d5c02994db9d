// The telemetry event as the game posts it: checked field by field, then flattened into the
// columns the store keeps.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace collector {

inline constexpr size_t kMaxBodyBytes = 8 * 1024;

struct Event {
  std::string event;  ///< game_start, run_end or feedback
  std::string clientTs;
  std::string installId;  ///< lower case
  std::optional<std::string> friendlyName;
  std::string appVersion;
  std::string platform;
  std::string build;
  // run_end
  std::optional<int64_t> score, bestScore, level, comboMultiplier;
  std::optional<double> elapsedMs;
  // feedback
  std::optional<std::string> feedback;
};

struct Parsed {
  std::optional<Event> event;
  std::string error;  ///< why the body was refused, when there is no event
};

/// Parses and checks one POST body (UTF-8 JSON, one event object).
Parsed parseEvent(std::string_view body);

/// Whether a Content-Type header names JSON (`application/json`, optionally with charset utf-8).
bool isJsonContentType(std::string_view contentType);

/// 2025-03-01T18:04:05.123Z, a real date and time.
bool isIsoTimestamp(std::string_view ts);
/// 8-4-4-4-12 hex digits, version 4, RFC 4122 variant.
bool isUuidV4(std::string_view id);
/// Number of code points of valid UTF-8.
size_t codePoints(std::string_view s);

}  // namespace collector
