// Floor art of walls and zipper hexes.
#pragma once
#include "game/balance/balance.h"
#include "game/utils/hex.h"

namespace korv {

class Graphics;

/// A wall at cell (q, r): a raised hex whose outline and life ring fade and shorten as
/// `life` (0..1, the share of its life left) runs down.
void drawWallHex(Graphics& g, int q, int r, float size = HEX.size, float life = 1);

/// A zipper at `cell` that appeared `ageMs` ago: pops in with a small overshoot, flickers
/// with `timeMs` and fades out over its life.
void drawZipper(Graphics& g, HexCoord cell, double ageMs, float size = HEX.size, double timeMs = 0);

/// Scale of a zipper's pop-in at `ageMs`: a back-out ease from 0 to 1 over popMs.
float zipperPopScale(double ageMs, const ZipperTable& zipper = ZIPPER);

}  // namespace korv
