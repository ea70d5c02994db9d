// LoadScene: the first screen. Shows the game's name over a still hex field with a progress
// bar while every sound loads on the loader's worker thread, then hands over to `boot`.
#pragma once
#include "engine/scene/scene.h"

namespace korv {

class Rectangle;

class LoadScene : public Scene {
 public:
  static constexpr float kTrackWidth = 360;  ///< px
  static constexpr float kTrackHeight = 10;  ///< px

  LoadScene() : Scene("load") {}
  /// Builds the screen from the view size now.
  void preload() override;
  /// Queues every sound on the loader's worker; once every file has finished (loaded or
  /// failed) `boot` starts at once.
  void create() override;
  /// Reports the loader's progress on the game thread.
  void update(double timeMs, double deltaMs) override;
  /// Background fill, central glow hexagon and the still hex grid.
  void drawBackground(float width, float height);
  /// `fraction` 0..1 of the files done: the bar's width and the floored percentage.
  void onLoadProgress(float fraction);

  Graphics* bgGfx = nullptr;       ///< depth 0: fill and glow hexagon
  Graphics* hexGfx = nullptr;      ///< depth 0.5: hex grid
  Text* title = nullptr;           ///< "KORVANITE"
  Text* status = nullptr;          ///< "LOADING"
  Rectangle* trackBg = nullptr;    ///< the empty track
  Rectangle* trackFill = nullptr;  ///< the filled part, grows rightwards
  Text* pctText = nullptr;         ///< "0%" .. "100%"
};

}  // namespace korv
