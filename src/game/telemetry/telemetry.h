// Telemetry: the install id, callsign, on/off switch and consent kept in the store, and the
// three events (game_start, run_end, feedback) posted one JSON object at a time to the
// collector. Posts run on the host's HTTP worker; no failure ever reaches the player.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct HostServices;
class Game;

inline constexpr const char* TELEMETRY_PATH = "/korvanite/telemetry/v1/events";
inline constexpr const char* TELEMETRY_BUILD = "release";
inline constexpr int TELEMETRY_TIMEOUT_MS = 5000;
inline constexpr size_t kCallsignMaxChars = 8;
inline constexpr size_t kFeedbackMaxChars = 256;

struct TelemetryKeys {
  const char* consentAck = "korvanite.telemetry.consentAck";
  const char* installId = "korvanite.telemetry.installId";
  const char* friendlyName = "korvanite.telemetry.friendlyName";
  const char* enabled = "korvanite.telemetry.enabled";
};
inline constexpr TelemetryKeys TELEMETRY_KEYS{};

/// What a finished run reports.
struct RunRecord {
  long long score = 0;
  long long bestScore = 0;  ///< best of the program run, this run included
  double elapsedMs = 0;     ///< run time, ms, fractions kept
  int level = 1;
  int comboMultiplier = 1;  ///< the multiplier standing at the end
};

// ---- pure rules -------------------------------------------------------------------------

/// Trim, drop everything outside printable ASCII, keep 8 characters.
std::string sanitizeCallsign(std::optional<std::string_view> value);
/// Drop NULs, trim, keep 256 characters (code points).
std::string sanitizeFeedback(std::optional<std::string_view> value);
/// The stored switch: missing, or anything but "0" and "false", means on.
bool telemetryEnabledFromText(const std::optional<std::string>& stored);
/// "windows-x86_64" and friends inside the shell; "browser-dev" outside.
std::string telemetryPlatform(bool insideShell, const std::string& platformName,
                              std::string_view shellName);
/// ISO 8601 in UTC with milliseconds: 2025-03-01T18:04:05.123Z.
std::string formatTelemetryTimestamp(int64_t unixMs);

/// The POST body of an event: compact JSON, broken UTF-8 sent as replacement characters.
std::string telemetryBody(const nlohmann::ordered_json& event);

/// The collector URL this build posts to.
std::string builtInTelemetryEndpoint();
/// The shell's name, a setting of the build.
std::string_view telemetryShellName();

// ---- the client ---------------------------------------------------------------------------

class TelemetryClient {
 public:
  /// Wall-clock time in ms since 1970, for the events' `ts`.
  using WallClock = std::function<int64_t()>;

  /// `host.telemetryEndpoint` wins over the built-in collector.
  explicit TelemetryClient(HostServices& host, WallClock now = {});

  bool telemetryAvailable() const { return true; }
  void ensureInstallId() { getInstallId(); }
  /// None without a store; creates the id when missing.
  std::optional<std::string> getInstallId();
  std::string getCallsign();
  std::string setCallsign(std::string_view text);
  bool isTelemetryEnabled();
  void setTelemetryEnabled(bool on);
  bool isLinuxShell() const;
  bool telemetryActive();
  bool consentAcknowledged();
  bool needsTelemetryConsent();
  void acknowledgeTelemetryConsent();

  /// The envelope, fields in order; none without an install id.
  std::optional<nlohmann::ordered_json> buildEnvelope(const char* event);
  std::optional<nlohmann::ordered_json> buildRunEndEvent(const RunRecord& run);
  std::optional<nlohmann::ordered_json> buildFeedbackEvent(std::string_view text);

  /// One event as one POST; `done` gets the success flag on the game thread.
  void postTelemetry(const nlohmann::ordered_json& event, std::function<void(bool)> done = {});
  /// At most once per program run: only a success latches, one request at a time.
  void sendGameStart();
  void sendRunEnd(const RunRecord& run);
  void sendFeedback(std::string_view text);

  std::vector<std::string> telemetryStatusLines();
  const std::string& endpoint() const { return endpoint_; }
  HostServices& host() const { return host_; }
  std::string platform() const;

  bool gameStartSent() const { return latch_->sent; }
  bool gameStartInFlight() const { return latch_->inFlight; }

 private:
  struct GameStartLatch {
    bool sent = false;
    bool inFlight = false;
  };
  std::optional<std::string> read(const char* key);
  void write(const char* key, const std::string& value);

  HostServices& host_;
  WallClock now_;
  std::string endpoint_;
  // Shared with a callback still under way, which may finish after this client is gone.
  std::shared_ptr<GameStartLatch> latch_ = std::make_shared<GameStartLatch>();
};

/// The program-wide client (one on no host until attachTelemetry ran).
TelemetryClient& telemetry();

/// Start-up: makes the client, ensures the install id, installs the feedback hotkey and
/// registers the dump section and the `test telemetry ...` commands.
void attachTelemetry(Game& game, HostServices& host);

}  // namespace korv
