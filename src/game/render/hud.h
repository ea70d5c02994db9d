// HUD art: hit-point pips with the repair flash, buff rows, the timer bars and the small
// wall-stock hexes, and colour blending.
#pragma once
#include <string_view>

#include "engine/core/math.h"

namespace korv {

class Graphics;

/// Each of red, green and blue blended a -> b by t (clamped 0..1), rounded.
Rgb lerpColor(Rgb a, Rgb b, double t);

/// One hit-point pip at (x, y); `flash` 0..1 is the repair glow.
void drawHpPip(Graphics& g, float x, float y, bool filled, float flash);

/// One buff row: the kind's icon at (x + 7, y), then a bar showing `progress` 0..1.
void drawBuffBar(Graphics& g, float x, float y, std::string_view kind, float progress);

/// A timer bar: the 124 x 8 track with its top-left at (x, y) and a fill `fraction` (0..1)
/// of 120 px in `color` at `alpha`.
void drawHudBar(Graphics& g, float x, float y, double fraction, Rgb color, float alpha);

/// A small wall hex of the stock row.
void drawWallStockHex(Graphics& g, float x, float y);

}  // namespace korv
