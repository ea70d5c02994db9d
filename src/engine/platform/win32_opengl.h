// What the system's OpenGL says it draws with, on Windows. A compatibility layer may present a
// software GL to Direct3D as a named graphics card; its OpenGL renderer string still names the
// rasteriser underneath. Elsewhere this says nothing.
#pragma once
#include <string>

namespace korv::win32 {

/// GL_RENDERER of a throw-away OpenGL context on a hidden window; empty when there is none.
std::string openGlRenderer();

}  // namespace korv::win32
