// Installing on Windows: a folder of our own in the user's temp folder, and the installer
// started through the shell's "open" verb.
#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#include <sodium.h>

#include "engine/core/utf8_path.h"
#include "host/update/installer.h"
#include "host/update/launcher.h"

namespace korv {
std::filesystem::path makePrivateDir(const std::filesystem::path& root, std::string& error) {
  // %TEMP% is the user's own; a random name nobody else has made is ours alone.
  if (sodium_init() < 0) {
    error = "libsodium failed to start";
    return {};
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char bytes[8];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    std::filesystem::path dir = root / ("korvanite-update-" + std::string(hex));
    if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = "cannot create a folder in " + utf8FromPath(root);
  return {};
}

std::string launchInstaller(const std::vector<std::string>& command) {
  if (command.empty()) return "no installer to start";
  const std::wstring file = widen(command[0]);
  const std::wstring params = widen(windowsParameters(command));
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    return "the installer could not be started (error " + std::to_string(result) + ")";
  return "";
}

}  // namespace korv
#endif
