// Installing on systems other than Windows: the private folder works, the installers do not.
#ifndef _WIN32
#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "host/update/launcher.h"

namespace korv {

std::filesystem::path makePrivateDir(const std::filesystem::path& root, std::string& error) {
  std::string pattern = (root / "korvanite-update-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {  // mode 0700
    error = "cannot create a folder in " + root.string() + ": " + std::strerror(errno);
    return {};
  }
  return pattern;
}

std::string launchInstaller(const std::vector<std::string>&) {
  return "Windows installers can only be run on Windows";
}

}  // namespace korv
#endif
