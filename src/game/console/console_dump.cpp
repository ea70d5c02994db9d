// Bringing the console up at start-up: the object, the runner's `console LINE` (typed into
// the real console) and the console's part of the state dump.
#include <nlohmann/json.hpp>

#include "game/console/game_console.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "host/host.h"
#include "host/state_dump.h"

namespace korv {
namespace {

nlohmann::json consoleJson(const GameConsole& c) {
  return {{"open", c.openState},
          {"lines", c.lines},
          {"input", c.input},
          {"inputDraft", c.inputDraft},
          {"history", c.history},
          {"historyIndex", c.historyIndex},
          {"scrollOffset", c.scrollOffset},
          {"cheatsEnabled", c.state.cheatsEnabled},
          {"cowCount", c.state.cowCount}};
}

}  // namespace

void launchConsole(Game& game, HostServices& host) {
  resetConsole();
  GameConsole& console = initConsole(game);
  host.console = [&console](const std::string& line) { return console.typeLine(line); };
  if (!host.dump) return;
  host.dump->add([&console](nlohmann::json& root) {
    root["console"] = consoleJson(console);
    PlayScene* play = activePlayScene();
    if (!play) return;
    nlohmann::json& p = root["play"];
    p["_consoleGod"] = play->_consoleGod;
    p["_consoleCarMode"] = play->_consoleCarMode;
    p["_consoleArsenalMode"] = play->_consoleArsenalMode;
    p["_consoleBfgMode"] = play->_consoleBfgMode;
    p["_consolePaused"] = play->_consolePaused;
  });
}

}  // namespace korv
