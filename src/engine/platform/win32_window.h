// What SDL2 cannot say about a window on Windows: it centres every new window, where the system
// would cascade it. Elsewhere this does nothing.
#pragma once
#include <SDL.h>

namespace korv::win32 {

/// Moves the new, not yet shown window to where the system places a new window of its own.
void leavePlacementToTheSystem(SDL_Window* window);

}  // namespace korv::win32
