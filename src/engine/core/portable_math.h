// sin, cos and atan2 computed the same way on every platform and compiler: only +, -, *, / and
// sqrt, which IEEE 754 rounds exactly, in a fixed order. The C library's versions may differ in
// the last bit between systems, which is enough to part two replays of one run; the simulation
// uses these, drawing may keep the library's.
#pragma once

namespace korv {

double portableSin(double x);
double portableCos(double x);
/// Angle of (x, y) in -pi..pi, as std::atan2 (signed zeros aside).
double portableAtan2(double y, double x);
/// Length of (x, y) without the library's hypot.
double portableHypot(double x, double y);

}  // namespace korv
