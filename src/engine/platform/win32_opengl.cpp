// The system OpenGL's renderer string through opengl32.dll, loaded only for the question so
// the executable does not import it.
#include "engine/platform/win32_opengl.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korv::win32 {

#ifdef _WIN32
namespace {

struct Gl {
  HMODULE dll = LoadLibraryW(L"opengl32.dll");
  template <class F>
  F get(const char* name) const {
    return dll ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
  }
  ~Gl() {
    if (dll) FreeLibrary(dll);
  }
};

std::string rendererOf(HDC dc, const Gl& gl) {
  auto create = gl.get<HGLRC(WINAPI*)(HDC)>("wglCreateContext");
  auto makeCurrent = gl.get<BOOL(WINAPI*)(HDC, HGLRC)>("wglMakeCurrent");
  auto destroy = gl.get<BOOL(WINAPI*)(HGLRC)>("wglDeleteContext");
  auto getString = gl.get<const unsigned char*(WINAPI*)(unsigned)>("glGetString");
  if (!create || !makeCurrent || !destroy || !getString) return {};
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  const int format = ChoosePixelFormat(dc, &pfd);
  if (!format || !SetPixelFormat(dc, format, &pfd)) return {};
  HGLRC context = create(dc);
  if (!context) return {};
  std::string name;
  if (makeCurrent(dc, context)) {
    const unsigned char* s = getString(0x1F01 /* GL_RENDERER */);
    if (s) name = reinterpret_cast<const char*>(s);
    // Clears the binding before deleting, so the thread is left with no current context once this
    // returns.
    makeCurrent(nullptr, nullptr);
  }
  destroy(context);
  return name;
}

}  // namespace

// The Gl object is declared first, so the DLL is freed only after the window and the context made
// below are gone.
std::string openGlRenderer() {
  Gl gl;
  if (!gl.dll) return {};
  // A window of its own: a pixel format, once set, stays with the window.
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) return {};
  std::string name;
  if (HDC dc = GetDC(window)) {
    name = rendererOf(dc, gl);
    ReleaseDC(window, dc);
  }
  DestroyWindow(window);
  return name;
}
#else
// Builds without Windows report no renderer, as if no OpenGL were present.
std::string openGlRenderer() {
  return {};
}
#endif

}  // namespace korv::win32
