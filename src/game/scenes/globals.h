// The program-wide instances of the game: the engine's game object, the record that
// outlives runs and the host services. Set once by launchGame.
#pragma once

namespace korv {

class Game;
class Scene;
struct GameState;
struct HostServices;

Game* gameInstance();
GameState& gameState();
HostServices& hostServices();
void setGlobals(Game* game, HostServices* host);

/// The play scene while it runs; otherwise null (the console and feedback look it up).
class PlayScene* activePlayScene();

}  // namespace korv
