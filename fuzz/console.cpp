// Console lines typed into a running game as a player would: every command with any
// arguments, cheats on, and the run ticking between lines. Input: up to 8 lines.
#include <memory>
#include <sstream>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "game/console/game_console.h"
#include "game/scenes/play_scene.h"

namespace {

using namespace korv;

struct Title : Scene {
  Title() : Scene("boot") {}
};

// A fresh game per input, so every crash replays from its input alone.
struct Run {
  std::unique_ptr<Platform> platform = createHeadlessPlatform(960, 720);
  std::unique_ptr<AudioEngine> audio = AudioEngine::createHeadless();
  FontLibrary fonts;
  Random random{7};
  Game game{GameConfig{.drawEveryTick = false}, *platform, *audio, fonts, random};
  Run() {
    game.scenes().add(std::make_unique<Title>());
    game.scenes().add(std::make_unique<PlayScene>(), true);
    game.tick(0);
    initConsole(game).state.cheatsEnabled = true;
  }
  ~Run() { resetConsole(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Run run;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  int count = 0;
  for (std::string line; count < 8 && std::getline(in, line); ++count) {
    gameConsole()->typeLine(line);
    gameConsole()->close();  // the run is held while the console is open
    run.game.tick(16.0);
  }
  return 0;
}
