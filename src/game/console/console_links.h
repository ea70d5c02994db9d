// Where console commands reach systems that live elsewhere: one small function each.
#pragma once
#include <string>
#include <vector>

namespace korv {

class PlayScene;

/// A buff's new end time (run ms) when the console grants it at `now`.
double grantBuffUntil(double until, double now);
/// Opens or closes the pause menu of the run.
void togglePlayPause(PlayScene& play);
/// The telemetry client's status, one line each.
std::vector<std::string> telemetryStatus();
void switchTelemetry(bool on);
/// Stores the callsign (the client cleans it).
void storeCallsign(const std::string& text);

}  // namespace korv
