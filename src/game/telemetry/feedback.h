// The feedback hotkey and prompt: P anywhere opens a one-line prompt whose answer goes out as
// a feedback event; a run in progress is paused while the prompt is open.
#pragma once

namespace korv {

class Game;

/// Adds the program-wide P listener; it sees keys before the keyboard and the scenes.
void installFeedbackHotkey(Game& game);

/// Shows the prompt "Feedback (max 256 characters)" and sends the answer.
void openFeedbackPrompt();

}  // namespace korv
