// Text helpers.
#include "game/utils/text.h"

namespace korv {

// The result is a view into the caller's text and must not outlive it. Text made only of white
// space yields an empty view.
std::string_view trimText(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Only bytes A-Z change, so the bytes of UTF-8 letters pass through untouched.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace korv
