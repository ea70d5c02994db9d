// UTF-8 steps for typed text: the last character of a line, and one-character keys.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>

namespace korv {

/// Bytes of the last UTF-8 character of `s` (0 when empty).
inline size_t lastUtf8CharBytes(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && (static_cast<unsigned char>(s[s.size() - 1 - n]) & 0xC0) == 0x80) ++n;
  return s.empty() ? 0 : std::min(s.size(), n + 1);
}

/// Removes the last whole character.
inline void popUtf8(std::string& s) {
  s.resize(s.size() - lastUtf8CharBytes(s));
}

/// True when `s` is exactly one character.
inline bool isOneUtf8Char(std::string_view s) {
  return !s.empty() && lastUtf8CharBytes(s) == s.size();
}

}  // namespace korv
