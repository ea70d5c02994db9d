// The one place where UTF-8 text and the system's paths meet. The program keeps every path as
// UTF-8; on Windows a std::string path would be read in the ANSI code page, so files are opened
// through std::filesystem::path (UTF-16 there) made from the UTF-8 bytes.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korv {

/// The path named by UTF-8 text; text that is not UTF-8 names no path (empty).
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
  try {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  } catch (const std::exception&) {
    return {};
  }
}

/// A path as UTF-8 text.
inline std::string utf8FromPath(const std::filesystem::path& path) {
  std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

#ifdef _WIN32
/// Text between UTF-8 and UTF-16; what does not convert becomes empty.
inline std::wstring widen(std::string_view utf8) {
  return pathFromUtf8(utf8).native();
}
inline std::string narrow(const std::wstring& utf16) {
  try {
    return utf8FromPath(std::filesystem::path(utf16));
  } catch (const std::exception&) {
    return {};
  }
}
#endif

/// std::fopen for a UTF-8 path; null when it cannot be opened.
inline std::FILE* openFile(std::string_view utf8, const char* mode) {
  const std::filesystem::path path = pathFromUtf8(utf8);
  if (path.empty()) return nullptr;
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace korv
