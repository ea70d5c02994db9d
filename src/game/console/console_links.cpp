// Console links to the buffs, the pause menu and the telemetry client.
#include "game/console/console_links.h"

#include <algorithm>

#include "game/audio/music.h"
#include "game/balance/balance.h"
#include "game/scenes/play_scene.h"
#include "game/telemetry/telemetry.h"

namespace korv {

double grantBuffUntil(double until, double now) {
  return std::max(until, now) + BUFF.durationMs;
}

void togglePlayPause(PlayScene& play) {
  if (play.gameOver) return;
  play.isPaused = !play.isPaused;
  setMusicPaused(play.isPaused);
}

std::vector<std::string> telemetryStatus() { return telemetry().telemetryStatusLines(); }
void switchTelemetry(bool on) { telemetry().setTelemetryEnabled(on); }
void storeCallsign(const std::string& text) { telemetry().setCallsign(text); }

}  // namespace korv
