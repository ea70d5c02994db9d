// Small text helpers for typed and stored text: trimming and ASCII case folding.
#pragma once
#include <string>
#include <string_view>

namespace korv {

/// Space, tab, line breaks, vertical tab and form feed.
inline bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
/// The text without white space at either end.
std::string_view trimText(std::string_view text);
/// A-Z lowered; every other byte kept.
std::string asciiLower(std::string_view text);

}  // namespace korv
