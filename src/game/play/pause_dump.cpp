// The pause menu's part of the runner's dump, under `play`.
#include "engine/display/container.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "host/state_dump.h"

namespace korv {

// Registers a callback that writes the menu's visibility, focus name, labels and knob x. It writes
// nothing when there is no active play scene or its menu is not built yet.
void addPauseDump(StateDump& dump) {
  dump.add([](nlohmann::json& root) {
    PlayScene* play = activePlayScene();
    if (!play || !play->pauseRoot) return;
    // setPauseFocus keeps pauseFocus in 0 to 2, which matches these three names.
    static constexpr const char* kFocus[] = {"volume", "fullscreen", "quit"};
    root["play"]["pause"] = {{"visible", play->pauseRoot->visible},
                             {"focus", kFocus[play->pauseFocus]},
                             {"volumeText", play->pauseVolPct->text()},
                             {"fullscreenText", play->pauseFsBtn->text()},
                             {"knobX", play->pauseVolKnob->x}};
  });
}

}  // namespace korv
