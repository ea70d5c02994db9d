// The graphics driver's identity on Linux: the display, each DRM device with its kernel
// driver and PCI ids, NVIDIA's driver version, and the variables that steer SDL, GLX and Mesa;
// and what the renderer probe's child process asks of the system.
#ifndef _WIN32
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/product.h"
#include "host/system/system.h"

namespace korv {
namespace {

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream f(file);
  std::string line;
  std::getline(f, line);
  return line;
}

// card0, renderD128, ... with the driver behind each and its vendor and device ids.
std::string drmDevices() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator("/sys/class/drm", ec)) {
    std::string name = e.path().filename().string();
    if (name.find('-') != std::string::npos) continue;  // connectors (card0-HDMI-A-1)
    fs::path device = e.path() / "device";
    std::string driver = fs::read_symlink(device / "driver", ec).filename().string();
    entries.push_back(name + ":" + driver + ":" + firstLine(device / "vendor") + ":" +
                      firstLine(device / "device"));
  }
  std::sort(entries.begin(), entries.end());  // the directory's order is not fixed
  std::string out;
  for (const std::string& e : entries) out += e + ";";
  return out;
}

}  // namespace

std::string graphicsDriverIdentity() {
  std::string id = "version=" + std::string(product::version()) + "\n";
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_VIDEO_GL_DRIVER",
        "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
        "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "DRI_PRIME"}) {
    const char* value = std::getenv(name);
    id += std::string(name) + "=" + (value ? value : "") + "\n";
  }
  id += "drm=" + drmDevices() + "\n";
  id += "nvidia=" + firstLine("/proc/driver/nvidia/version") + "\n";
  return id;
}

void lowerOwnPriority() {
  if (nice(10) == -1) {
    // Already as low as it goes, or not allowed: the probe runs as it is.
  }
}

void limitOwnLife(int seconds) {
  alarm(static_cast<unsigned>(seconds));  // SIGALRM's default action ends the process
}

}  // namespace korv
#endif
