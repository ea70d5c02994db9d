// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence, for release checks.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korv {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  ///< pre-release identifiers; empty for a release
  std::string build;             ///< build metadata; plays no part in the order

  /// Parses strict semantic-version text; none when it is not one.
  static std::optional<SemVer> parse(const std::string& text);
};

/// Precedence order: numbers first, then a pre-release sorts below its release, identifiers
/// compare numerically when both are digits, digits below letters, and a longer list wins ties.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) {
  return (a <=> b) == 0;
}

}  // namespace korv
