// Console links to the buffs, the pause menu and the telemetry client.
#include "game/console/console_links.h"

#include <algorithm>
#include <stdexcept>

#include "game/audio/music.h"
#include "game/balance/balance.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

[[noreturn]] void noTelemetry() {
  throw std::runtime_error("the telemetry client is not part of this build yet");
}

}  // namespace

double grantBuffUntil(double until, double now) {
  return std::max(until, now) + BUFF.durationMs;
}

void togglePlayPause(PlayScene& play) {
  if (play.gameOver) return;
  play.isPaused = !play.isPaused;
  setMusicPaused(play.isPaused);
}

std::vector<std::string> telemetryStatus() {
  noTelemetry();
}
void switchTelemetry(bool) {
  noTelemetry();
}
void storeCallsign(const std::string&) {
  noTelemetry();
}

}  // namespace korv
