// A play scene running inside a headless game, for tests of its systems.
#pragma once
#include <gtest/gtest.h>

#include "support/headless_game.h"

#include <memory>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "game/scenes/play_scene.h"

namespace korv::test {

struct PlayFixture : ::testing::Test {
  test::HeadlessGame headless{960, 720, 7};
  std::unique_ptr<Platform>& platform = headless.platform;
  std::unique_ptr<AudioEngine>& audio = headless.audio;
  Game& game = headless.game;
  PlayScene* play = nullptr;
  SceneProbe* boot = nullptr;  ///< stands in for the title

  void SetUp() override {
    boot = static_cast<SceneProbe*>(game.scenes().add(std::make_unique<SceneProbe>("boot")));
    play = static_cast<PlayScene*>(game.scenes().add(std::make_unique<PlayScene>(), true));
    game.tick(0);  // create (and one frame of no time)
  }

  /// Puts the ship at (x, y).
  void shipAt(float x, float y) {
    play->player->x = x;
    play->player->y = y;
  }
  void inject(const InputEvent& e) { platform->inject(e); }
};

}  // namespace korv::test
