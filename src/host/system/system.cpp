// Platform name, secure UUIDs and the data folder, per operating system.
#include "host/system/system.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "host/product.h"

#if defined(_WIN32)
#include <windows.h>
// shlobj.h needs windows.h first.
#include <shlobj.h>
#else
#include <sys/utsname.h>
#endif

namespace korv {
namespace {


// Guards platformOverride, which platformName reads and setPlatformNameOverride writes, possibly
// from different threads.
std::mutex platformMutex;
std::string platformOverride;

std::string nativePlatformName() {
#if defined(_WIN32)
  return "Win32";
#elif defined(__APPLE__)
  return "MacIntel";
#else
  // For example, sysname "Linux" and machine "x86_64" give "Linux x86_64"; a failed uname gives
  // plain "Linux".
  utsname info{};
  if (uname(&info) != 0) return "Linux";
  std::string system = info.sysname;
  return system + " " + info.machine;
#endif
}

// An empty path means no base folder was found; defaultDataDir then keeps no data.
std::filesystem::path baseDataDir() {
#if defined(_WIN32)
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData && *appData) return appData;
  // A process started without the variable still has the user's roaming folder.
  std::filesystem::path known;
  wchar_t* folder = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) known = folder;
  // The shell allocates the buffer, and it is freed whether or not the call succeeded.
  CoTaskMemFree(folder);
  return known;
#else
  const char* home = std::getenv("HOME");
#if defined(__APPLE__)
  if (home && *home) return std::filesystem::path(home) / "Library" / "Application Support";
  return {};
#else
  // XDG asks to ignore relative values.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (home && *home) return std::filesystem::path(home) / ".local" / "share";
  return {};
#endif
#endif
}

}  // namespace

std::string randomUuidV4() {
  static std::once_flag once;
  // Runs once even when several threads ask for UUIDs at the same time.
  std::call_once(once, [] {
    if (sodium_init() < 0) std::fprintf(stderr, "[system] warning: libsodium failed to start\n");
  });
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Byte 6's high nibble becomes 4, so the 13th hex digit is always '4'; byte 8's top bits become
  // 10, so the 17th digit is 8, 9, a or b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 hex digits plus 4
    // dashes, the 36 reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0f];
  }
  return out;
}

std::string platformName() {
  {
    std::lock_guard lock(platformMutex);
    // A non-empty override wins; setting an empty name brings back the native name.
    if (!platformOverride.empty()) return platformOverride;
  }
  // Worked out once on the first call, then returned unchanged.
  static const std::string native = nativePlatformName();
  return native;
}

void setPlatformNameOverride(std::string name) {
  std::lock_guard lock(platformMutex);
  platformOverride = std::move(name);
}

bool insideShell() {
  return true;
}

std::filesystem::path defaultDataDir() {
  std::filesystem::path base = baseDataDir();
  if (base.empty()) {
    std::fprintf(stderr, "[system] warning: no home folder; data will not be kept\n");
    return {};
  }
  std::filesystem::path dir = base / product::kIdentifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A failure only warns, and the path is still returned, so callers get the folder either way.
  if (ec) {
    std::fprintf(stderr, "[system] warning: cannot create %s: %s\n", dir.string().c_str(),
                 ec.message().c_str());
  }
  return dir;
}

}  // namespace korv
