// Start-up of the game.
#include "game/launch.h"

#include "engine/scene/game.h"
#include "host/host.h"

namespace korv {

void launchGame(Game& game, HostServices& host) {
  (void)game;
  (void)host;
}

}  // namespace korv
