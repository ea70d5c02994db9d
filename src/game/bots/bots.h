// Bots that play runs for the simulator. A bot sees only what a player sees on screen (where
// the ship, enemies and pickups are, and the ship's hit points) and answers with what a
// player holds on a gamepad: the two sticks and the repair trigger.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/balance/balance.h"

namespace korv {

class PlayScene;

/// One frame as the player sees it; positions in arena px.
struct BotView {
  struct Thing {
    uint64_t track = 0;  ///< the same drawn shape from frame to frame
    Vec2 pos;
    float radius = 0;  ///< px
    EnemyKind kind = EnemyKind::Chaser;
  };
  Vec2 ship;
  int hp = 0;
  float arenaWidth = 0, arenaHeight = 0;  ///< px
  std::vector<Thing> enemies;
  std::vector<Vec2> pickups;  ///< cores and zipper hexes on the floor
  std::vector<Vec2> walls;    ///< placed walls' centres
};

/// What a bot holds this frame.
struct BotControls {
  Vec2 move;                      ///< left stick, length <= 1
  std::optional<float> aim;       ///< right stick direction, rad; none: stick idle
  bool repair = false;            ///< a trigger
  bool wall = false;              ///< Y: drop a wall behind the ship
};

class Bot {
 public:
  virtual ~Bot() = default;
  virtual BotControls decide(const BotView& view, double deltaMs) = 0;
};

/// "stander" or "kiter"; null for another name.
std::unique_ptr<Bot> makeBot(const std::string& name);
/// The bots' names, for help texts.
std::vector<std::string> botNames();

/// The running play scene as a player sees it.
BotView seeRun(const PlayScene& play);

}  // namespace korv
