// The run's state as replays check it: one hash per group of play-scene fields, so a replay
// that drifts names what drifted. Systems add their fields in state_hash.cpp.
#pragma once
#include "engine/replay/replay_platform.h"

namespace korv {

class PlayScene;
class Random;

/// The play scene's fields (all zero-state when no run is on) and the random source.
StateHash hashPlayState(const PlayScene* play, const Random& random);
/// The field names hashPlayState gives, in order.
std::vector<std::string> playStateFields();

}  // namespace korv
