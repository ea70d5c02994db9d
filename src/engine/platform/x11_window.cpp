// X11 window details through SDL's system window info (Xlib stays inside this file).
#include "engine/platform/x11_window.h"

#ifdef KORV_X11
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#endif

namespace korv::x11 {

#ifdef KORV_X11
namespace {

// Finds the Xlib display and window behind an SDL window. It gives false for a null window, a
// failed lookup or a window on another video subsystem, and then leaves display and xwindow unset.
bool nativeWindow(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the caller's SDL version from info, so it has to be filled in before
  // the call.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

}  // namespace

void leavePlacementToTheSystem(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!nativeWindow(window, display, xwindow)) return;
  // SDL marks its centred position as the user's choice, which window managers obey.
  if (XSizeHints* hints = XAllocSizeHints()) {
    long supplied = 0;
    if (XGetWMNormalHints(display, xwindow, hints, &supplied)) {
      // Clearing both the user and the program position flags leaves the choice of place to the
      // window manager.
      hints->flags &= ~(USPosition | PPosition);
      XSetWMNormalHints(display, xwindow, hints);
    }
    XFree(hints);
  }
  XMoveWindow(display, xwindow, 0, 0);
  // Sends the queued hint change and move to the server now, rather than at Xlib's next flush.
  XFlush(display);
}

// Asks the X server itself rather than SDL's own record. On false, width and height stay
// untouched.
bool realSize(SDL_Window* window, int& width, int& height) {
  Display* display;
  Window xwindow;
  XWindowAttributes a;
  if (!nativeWindow(window, display, xwindow) || !XGetWindowAttributes(display, xwindow, &a))
    return false;
  width = a.width, height = a.height;
  return true;
}

void watchSizeChanges() {
  // SDL drops system window events unless they are enabled, and sizeChange only sees
  // ConfigureNotify through them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// Only a ConfigureNotify for this very window counts. Events for other windows or from other
// subsystems give false and leave width and height unchanged.
bool sizeChange(const SDL_Event& event, SDL_Window* window, int& width, int& height) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  Display* display;
  Window xwindow;
  if (e.type != ConfigureNotify || !nativeWindow(window, display, xwindow) ||
      e.xconfigure.window != xwindow)
    return false;
  width = e.xconfigure.width, height = e.xconfigure.height;
  return true;
}
#else
// Without X11 support each query reports nothing and each change does nothing.
void leavePlacementToTheSystem(SDL_Window*) {}
bool realSize(SDL_Window*, int&, int&) {
  return false;
}
void watchSizeChanges() {}
bool sizeChange(const SDL_Event&, SDL_Window*, int&, int&) {
  return false;
}
#endif

}  // namespace korv::x11
