// Effect art: the menus' focus ring, the hex trail under the ship and the kill burst.
#pragma once
#include <vector>

#include "engine/core/math.h"
#include "game/balance/balance.h"
#include "game/utils/hex.h"

namespace korv {

class Graphics;

/// Style of the focus ring shared by every menu.
struct FocusHexStyle {
  Rgb fill = 0x7CF5FF;
  float fillAlpha = 0.07f;
  Rgb stroke = 0x7CF5FF;
  float strokeAlpha = 0.95f;
  float lineWidth = 2.5f;  ///< px
};
inline constexpr FocusHexStyle FOCUS_HEX{};

/// Clears `g`, then draws a faint cyan hex with a bright edge and a thin white inner edge.
void drawFocusHex(Graphics& g, float x, float y, float radius);

/// Clears `g`, then draws every live cell of the trail, pulsing with `timeMs`.
void drawHexTrail(Graphics& g, const std::vector<TrailCell>& cells, float hexSize = HEX.size,
                  double timeMs = 0);

/// An expanding ring with turning spokes; `life` runs from 1 (start) down to 0.
void drawBurst(Graphics& g, float x, float y, Rgb color, float life);

}  // namespace korv
