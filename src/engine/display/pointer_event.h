// What a display object's pointer listeners receive.
#pragma once

namespace korv {

struct PointerEvent {
  float x = 0, y = 0;  ///< view pixels
  int button = 0;      ///< 0 primary, 1 middle, 2 secondary
};

}  // namespace korv
