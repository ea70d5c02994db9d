// Builds ZIP archives with libzip for the update tests, hostile names included.
#pragma once
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/minisign.h"

namespace korv::test {

/// The bytes of a ZIP holding `entries` (name, content) in order; a name ending in '/' is a
/// folder. Empty on failure.
inline std::string makeZip(const std::filesystem::path& scratch,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return "";
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return "";
    }
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    return "";
  }
  return readFile(scratch);
}

}  // namespace korv::test
