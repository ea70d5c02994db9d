// What SDL cannot say about a window on X11: SDL takes a fullscreen switch as done when it
// asks for it (with no window manager nothing ever carries it out), and it gives every new
// window a position of its own. Elsewhere these do nothing.
#pragma once
#include <SDL.h>

namespace korv::x11 {

/// Lets the window manager place the new, not yet shown window (without one it opens at the
/// origin, as any window that names no place).
void leavePlacementToTheSystem(SDL_Window* window);
/// The window's size as the X server has it; false when the window is not on X11.
bool realSize(SDL_Window* window, int& width, int& height);
/// Listens to the X server's own size changes (see sizeChange).
void watchSizeChanges();
/// The new size when `event` is the X server resizing `window`.
bool sizeChange(const SDL_Event& event, SDL_Window* window, int& width, int& height);

}  // namespace korv::x11
