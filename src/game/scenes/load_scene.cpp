// Loading and boot scenes.
#include "game/scenes/load_scene.h"

#include "game/audio/sound.h"

namespace korv {

void LoadScene::preload() { preloadAudio(load()); }

void LoadScene::create() { scene.start("boot"); }

void BootScene::create() { scene.start("play"); }

}  // namespace korv
