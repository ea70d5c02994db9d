// Window size and fullscreen tracking.
#include "engine/scene/scale_manager.h"

#include "engine/platform/platform.h"

namespace korv {

ScaleManager::ScaleManager(Platform& platform)
    : platform_(platform), width_(platform.viewWidth()), height_(platform.viewHeight()) {}

void ScaleManager::refresh() {
  int w = platform_.viewWidth(), h = platform_.viewHeight();
  // Emits only on a real change; the constructor stored the starting size, so the first refresh is
  // silent unless the window moved.
  if (w == width_ && h == height_) return;
  width_ = w, height_ = h;
  resizeSignal.emit(w, h);
}

bool ScaleManager::isFullscreen() const { return platform_.isFullscreen(); }

void ScaleManager::toggleFullscreen() { setFullscreen(!isFullscreen()); }
void ScaleManager::startFullscreen() { setFullscreen(true); }
void ScaleManager::stopFullscreen() { setFullscreen(false); }

void ScaleManager::setFullscreen(bool on) {
  if (on == isFullscreen()) return;
  platform_.setFullscreen(on);
  // The platform may ignore the request, so its state is read again, and no signal fires unless
  // the switch really happened.
  if (platform_.isFullscreen() != on) return;  // the window system refused
  // Runs before the fullscreen signals, so their listeners already see the new width and height.
  refresh();
  if (on) enterFullscreenSignal.emit();
  else leaveFullscreenSignal.emit();
}

}  // namespace korv
