// launchGame: brings up the game inside a ready engine — the record that outlives runs,
// the program-wide services and the scene list — and starts the first scene.
#pragma once

namespace korv {

class Game;
struct HostServices;

void launchGame(Game& game, HostServices& host);

}  // namespace korv
