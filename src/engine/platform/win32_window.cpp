// Windows window details through SDL's system window info (windows.h stays inside this file).
#include "engine/platform/win32_window.h"

#ifdef _WIN32
#include <SDL_syswm.h>
#include <windows.h>
#endif

namespace korv::win32 {

#ifdef _WIN32
void leavePlacementToTheSystem(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
    return;
  // A throw-away top-level window at CW_USEDEFAULT learns the system's next position.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!probe) return;
  RECT r;
  const bool placed = GetWindowRect(probe, &r);
  DestroyWindow(probe);
  if (placed)
    SetWindowPos(info.info.win.window, nullptr, r.left, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
#else
void leavePlacementToTheSystem(SDL_Window*) {}
#endif

}  // namespace korv::win32
