// A game on the headless platform for tests: no window, no audio device, a fixed seed, and
// frames drawn only when a test asks (game.render()).
#pragma once
#include <memory>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene.h"
#include "engine/text/font_library.h"

namespace korv::test {

struct HeadlessGame {
  explicit HeadlessGame(int width = 960, int height = 720, uint64_t seed = 7)
      : platform(createHeadlessPlatform(width, height)), random(seed) {}

  std::unique_ptr<Platform> platform;
  std::unique_ptr<AudioEngine> audio = AudioEngine::createHeadless();
  FontLibrary fonts;
  Random random;
  Game game{GameConfig{.drawEveryTick = false}, *platform, *audio, fonts, random};
};

/// Stands in for a scene of the game: counts its starts.
struct SceneProbe : Scene {
  explicit SceneProbe(std::string key) : Scene(std::move(key)) {}
  int creates = 0;
  void create() override { ++creates; }
};

}  // namespace korv::test
