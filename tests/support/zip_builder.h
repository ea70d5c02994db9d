// Builds ZIP archives with libzip for the update tests, hostile names included.
#pragma once
#include <zip.h>

#include <cstdint>
#include <cstring>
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

/// Rewrites the unpacked size that both headers of entry `name` declare, so the entry unpacks
/// to more (or less) than it claims.
inline void declareSize(std::string& zip, const std::string& name, std::uint32_t size) {
  // Signature, offset of the size, of the name length and of the name: local, then central.
  const struct {
    const char* sig;
    size_t size, nameLength, name;
  } headers[] = {{"PK\3\4", 22, 26, 30}, {"PK\1\2", 24, 28, 46}};
  const auto u16 = [&](size_t at) {
    return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
  };
  for (const auto& h : headers) {
    for (size_t at = zip.find(h.sig); at != std::string::npos; at = zip.find(h.sig, at + 4)) {
      if (at + h.name > zip.size() || zip.compare(at + h.name, u16(at + h.nameLength), name) != 0)
        continue;
      for (int i = 0; i < 4; ++i) zip[at + h.size + i] = static_cast<char>(size >> (8 * i));
    }
  }
}

}  // namespace korv::test
