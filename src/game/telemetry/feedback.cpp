// Feedback: the P key hook and the prompt around a paused run.
#include "game/telemetry/feedback.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/input/input_system.h"
#include "engine/scene/game.h"
#include "game/console/game_console.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/prompt.h"

namespace korv {
namespace {

// P is a letter like any other while a text field (the prompt) has the keys.
bool textFieldHasKeys() {
  const PromptDialog* prompt = hostServices().prompt;
  return prompt && prompt->isOpen();
}

// The open developer console takes P as text.
bool consoleIsOpen() { return isConsoleOpen(); }

}  // namespace

void installFeedbackHotkey(Game& game) {
  // The prompt opens after this frame's events, so the "p" typed with the key never lands in
  // its text field.
  auto openPending = std::make_shared<bool>(false);
  game.input().addKeyHook([openPending](const KeyEventInfo& e) {
    if (!e.isDown() || e.repeat || e.code != "KeyP") return false;
    if (textFieldHasKeys() || consoleIsOpen()) return false;
    *openPending = true;
    return true;  // the game never sees this P
  });
  game.postTick.push_back([openPending](double) {
    if (!*openPending) return;
    *openPending = false;
    openFeedbackPrompt();
  });
}

void openFeedbackPrompt() {
  if (!telemetry().telemetryAvailable()) return;
  PromptDialog* prompt = hostServices().prompt;
  if (!prompt) return;
  PlayScene* play = activePlayScene();
  const bool pausedHere = play && !play->gameOver && !play->isPaused;
  if (pausedHere) play->setPaused(true);  // the pause menu shows under the prompt
  prompt->open("Feedback (max 256 characters)", "",
               [play, pausedHere](std::optional<std::string> answer) {
    if (pausedHere && activePlayScene() == play && !play->gameOver) play->setPaused(false);
    if (answer) telemetry().sendFeedback(*answer);
               });
}

}  // namespace korv
