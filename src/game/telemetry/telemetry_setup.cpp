// The program-wide telemetry client, its dump section and its `test telemetry ...` commands.
#include <chrono>
#include <memory>
#include <thread>

#include "game/scenes/globals.h"
#include "game/telemetry/feedback.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/net/http_client.h"
#include "host/state_dump.h"

namespace korv {
namespace {

std::unique_ptr<TelemetryClient> g_client;

void addTelemetryDump(StateDump& dump) {
  dump.add([](nlohmann::json& root) {
    TelemetryClient& t = telemetry();
    root["telemetry"] = {{"available", t.telemetryAvailable()},
                         {"enabled", t.isTelemetryEnabled()},
                         {"active", t.telemetryActive()},
                         {"consentAcknowledged", t.consentAcknowledged()},
                         {"needsConsent", t.needsTelemetryConsent()},
                         {"gameStartSent", t.gameStartSent()},
                         {"gameStartInFlight", t.gameStartInFlight()},
                         {"callsign", t.getCallsign()},
                         {"platform", t.platform()},
                         {"endpoint", t.endpoint()},
                         {"statusLines", t.telemetryStatusLines()}};
  });
}

// Waits for every post under way to call back (up to 10 s of real time), so that a script
// can look at what the collector got.
std::string waitForPosts(HttpClient* http) {
  if (!http) return "";
  using namespace std::chrono;
  const auto end = steady_clock::now() + seconds(10);
  for (;;) {
    http->poll();
    if (http->pending() == 0) return "";
    if (steady_clock::now() >= end) return "posts still under way after 10 s";
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// test telemetry game_start | wait
std::string runTelemetryTestCommand(HostServices& host, const std::vector<std::string>& args) {
  if (args.size() == 2 && args[1] == "game_start") {
    telemetry().sendGameStart();
    return "";
  }
  if (args.size() == 2 && args[1] == "wait") return waitForPosts(host.http);
  return "usage: test telemetry game_start|wait";
}

}  // namespace

TelemetryClient& telemetry() {
  // A game launched afresh (tests do) brings its own host services.
  HostServices& host = hostServices();
  if (!g_client || &g_client->host() != &host) g_client = std::make_unique<TelemetryClient>(host);
  return *g_client;
}

void attachTelemetry(Game& game, HostServices& host) {
  g_client = std::make_unique<TelemetryClient>(host);
  g_client->ensureInstallId();
  installFeedbackHotkey(game);
  if (host.dump) addTelemetryDump(*host.dump);
  auto next = host.testCommand;
  host.testCommand = [&host, next](const std::vector<std::string>& args) -> std::string {
    if (!args.empty() && args[0] == "telemetry") return runTelemetryTestCommand(host, args);
    return next ? next(args) : "unknown test command";
  };
}

}  // namespace korv
