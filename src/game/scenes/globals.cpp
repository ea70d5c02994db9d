// Program-wide instances.
#include "game/scenes/globals.h"

#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/scenes/game_state.h"
#include "game/scenes/play_scene.h"
#include "host/host.h"

namespace korv {
namespace {
// Keeps the engine's game, the host services and the run record in file-local variables behind
// accessors. setGlobals installs both pointers and resets the record; hostServices falls back to a
// default-constructed local instance while no host is set.
Game* g_game = nullptr;
HostServices* g_host = nullptr;
HostServices g_noHost;
GameState g_state;
}  // namespace

Game* gameInstance() {
  return g_game;
}
GameState& gameState() {
  return g_state;
}
HostServices& hostServices() {
  return g_host ? *g_host : g_noHost;
}

void setGlobals(Game* game, HostServices* host) {
  g_game = game;
  g_host = host;
  g_state = GameState{};
}

PlayScene* activePlayScene() {
  if (!g_game || !g_game->scenes().isActive("play")) return nullptr;
  return static_cast<PlayScene*>(g_game->scenes().get("play"));
}

}  // namespace korv
