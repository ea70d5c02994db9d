// The title for the headless runner: its part of the state dump and its `test` set-ups.
#include <cstdio>

#include "engine/display/text_object.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/globals.h"
#include "game/scenes/panel_dumps.h"
#include "host/state_dump.h"

namespace korv {
namespace {

// Keeps the low 24 bits as six lowercase hex digits, so 0x1A2B3C becomes "#1a2b3c". Eight bytes
// hold '#', the six digits and the terminator.
std::string cssHex(Rgb color) {
  char out[8];
  std::snprintf(out, sizeof out, "#%06x", static_cast<unsigned>(color & 0xFFFFFF));
  return out;
}

nlohmann::json bootJson(BootScene& boot) {
  // When no panel is open, both "panel" and "panelFocus" are JSON null rather than empty strings.
  return {
      {"focus", boot.focusId()},
      {"panel", boot._panel.empty() ? nlohmann::json() : nlohmann::json(boot._panel)},
      {"panelClosing", boot._panelClosing},
      {"started", boot._started},
      {"status", boot.statusText->text()},
      {"statusColor", cssHex(boot.statusText->style().color)},
      {"hint", boot.hint->text()},
      {"hintAlpha", boot.hint->alpha},
      {"title", {{"x", boot.title->x}, {"y", boot.title->y}, {"scale", boot.title->scaleX}}},
      {"caps",
       {{"dualAxisGamepad", boot._caps.dualAxisGamepad},
        {"keyboard", boot._caps.keyboard},
        {"canPlay", boot._caps.canPlay}}},
      {"panelFocus", boot._panel.empty() ? nlohmann::json() : nlohmann::json(boot.panelFocusId())},
      {"panelRoot", panelSlideJson(boot)},
      {"options", optionsPanelJson(boot)},
      {"read", readPanelJson(boot)},
      {"telemetry", consentPanelJson(boot)}};
}

}  // namespace

BootScene* activeBootScene() {
  Game* game = gameInstance();
  // Null when there is no game or the "boot" scene is not active.
  if (!game || !game->scenes().isActive("boot")) return nullptr;
  return static_cast<BootScene*>(game->scenes().get("boot"));
}

void addBootDump(StateDump& dump) {
  // The callback runs at each dump, so it reflects the scene active at that moment; "boot" is null
  // otherwise.
  dump.add([](nlohmann::json& root) {
    BootScene* boot = activeBootScene();
    root["boot"] = boot ? bootJson(*boot) : nlohmann::json();
  });
}

// test caps none|keyboard|gamepad|auto: what the input probe finds from now on.
std::string runBootTestCommand(BootScene& boot, const std::vector<std::string>& args) {
  // Exactly two arguments, the first of them "caps", are required.
  if (args.size() != 2 || args[0] != "caps") return "usage: test caps none|keyboard|gamepad|auto";
  const std::string& kind = args[1];
  if (kind == "auto") {
    boot.capsOverride.reset();
  } else if (kind == "none" || kind == "keyboard" || kind == "gamepad") {
    InputCaps caps;
    caps.keyboard = kind == "keyboard";
    caps.dualAxisGamepad = kind == "gamepad";
    // "none" clears all three caps; "keyboard" sets keyboard and canPlay; "gamepad" sets
    // dualAxisGamepad and canPlay.
    caps.canPlay = kind != "none";
    boot.capsOverride = caps;
  } else {
    return "unknown input kind '" + kind + "'";
  }
  // Applied at once; refreshInputStatus may move the focus off START when play becomes locked.
  boot.refreshInputStatus();
  return "";
}

}  // namespace korv
