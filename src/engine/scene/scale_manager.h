// ScaleManager: the view is the window's size in logical px (resize mode). Reports size
// changes and fullscreen switches to listeners.
#pragma once
#include "engine/core/signal.h"

namespace korv {

class Platform;

class ScaleManager {
 public:
  explicit ScaleManager(Platform& platform);
  int width() const { return width_; }
  int height() const { return height_; }
  /// Re-reads the window size; emits resize when it changed.
  void refresh();
  void toggleFullscreen();
  void startFullscreen();
  void stopFullscreen();
  bool isFullscreen() const;

  Signal<int, int> resizeSignal;  ///< new width, height
  Signal<> enterFullscreenSignal;
  Signal<> leaveFullscreenSignal;

 private:
  void setFullscreen(bool on);
  Platform& platform_;
  int width_ = 0, height_ = 0;
};

}  // namespace korv
