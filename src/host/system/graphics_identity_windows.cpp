// The graphics driver's identity on Windows: every display adapter on the desktop with its
// hardware id and driver version, and the variables that steer SDL's renderer; and what the
// renderer probe's child process asks of the system.
#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/core/utf8_path.h"
#include "host/product.h"
#include "host/system/system.h"

namespace korv {
namespace {

// The adapter's driver version from its registry key ("\Registry\Machine\System\...").
std::string driverVersion(const wchar_t* deviceKey) {
  std::wstring key = deviceKey;
  const std::wstring prefix = L"\\Registry\\Machine\\";
  if (key.size() <= prefix.size() || _wcsnicmp(key.c_str(), prefix.c_str(), prefix.size()) != 0)
    return {};
  key.erase(0, prefix.size());
  wchar_t value[128] = {};
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DriverVersion", RRF_RT_REG_SZ, nullptr,
                   value, &bytes) != ERROR_SUCCESS)
    return {};
  return narrow(value);
}

}  // namespace

std::string graphicsDriverIdentity() {
  std::string id = "version=" + std::string(product::version()) + "\n";
  for (const char* name : {"SDL_RENDER_DRIVER", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    id += std::string(name) + "=" + (value ? value : "") + "\n";
  }
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
      id += "adapter=" + narrow(device.DeviceString) + "|" + narrow(device.DeviceID) + "|" +
            driverVersion(device.DeviceKey) +
            ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) ? "|primary" : "") + "\n";
    }
    device = {};
    device.cb = sizeof device;
  }
  return id;
}

void lowerOwnPriority() {
  SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
}

void limitOwnLife(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    TerminateProcess(GetCurrentProcess(), 3);
  }).detach();
}

}  // namespace korv
#endif
