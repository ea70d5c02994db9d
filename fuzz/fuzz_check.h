// What the fuzz targets share: a check that stops the run with a message when a property of
// the code under test does not hold (libFuzzer then keeps the input as a crash).
#pragma once
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace korv::fuzz {

inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

/// Where targets keep files: memory when the machine has it, so a write costs no disk sync.
inline std::filesystem::path scratchRoot() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

/// A folder of this process under scratchRoot(), removed at exit.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& name)
      : path(scratchRoot() / ("korv-fuzz-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

/// The input cut at the first `count - 1` NUL bytes into `count` parts (missing parts empty).
template <size_t count>
std::array<std::string, count> splitAtNul(const uint8_t* data, size_t size) {
  std::array<std::string, count> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i + 1 < count; ++i) {
    size_t at = rest.find('\0');
    parts[i] = std::string(rest.substr(0, at));
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  }
  parts[count - 1] = std::string(rest);
  return parts;
}

}  // namespace korv::fuzz
