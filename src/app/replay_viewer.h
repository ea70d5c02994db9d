// ReplayViewer: a replay in the window at its own pace. Space pauses, Right steps one frame, 1-4
// play at 1x to 8x, Esc leaves; a line at the bottom names the keys. When the run ended on its
// results screen, that screen takes the window's input at the end: QUIT leaves, AGAIN watches
// the run again from its start.
#pragma once
#include <vector>

#include "app/replay_playback.h"

namespace korv {

class Platform;
class Text;

class ReplayViewer {
 public:
  ReplayViewer(Program& program, ReplayPlayer& player, Platform& window);
  /// One pass of the window loop, `realMs` after the last; false once the viewer closes.
  bool frame(double realMs);
  const Playback& playback() const { return playback_; }
  const Text* label() const { return label_; }
  const Text* help() const { return help_; }

 private:
  // The window's events: the viewer's keys are acted on, what is left goes in `rest`.
  void poll(std::vector<InputEvent>& rest, PlatformEvents& pe);
  void advance(double realMs);
  bool onResults() const;
  void updateTexts();

  Program& program_;
  ReplayPlayer& player_;
  Platform& window_;
  Playback playback_;
  Text* label_ = nullptr;
  Text* help_ = nullptr;
  double totalMs_ = 0, owed_ = 0, speed_ = 1;
  bool begun_ = false, paused_ = false, stepOnce_ = false, quit_ = false;
  bool leaving_ = false, again_ = false;  ///< what the results screen asked for
};

}  // namespace korv
