// Strict parsing by the semantic-versioning grammar and its precedence rules.
#include "host/update/semver.h"

#include <algorithm>
#include <charconv>

namespace korv {
namespace {

// True only for a non-empty run of ASCII digits, so an empty piece counts as neither numeric nor
// an identifier.
bool isDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Semantic-version identifier characters are [0-9A-Za-z-]; an empty string is rejected, so
// "1.0.0-a..b" fails on its empty middle piece.
bool isIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A lone "0" is allowed; "01" or "007" is not.
bool hasLeadingZero(const std::string& s) {
  return s.size() > 1 && s[0] == '0';
}

// Keeps empty pieces, including at either end: "a." gives {"a", ""} and "" gives {""}, which is
// how parse rejects empty identifiers.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// from_chars reports overflow past uint64, so "18446744073709551616" is rejected rather than
// wrapped.
bool parseNumber(const std::string& s, uint64_t& out) {
  if (!isDigits(s) || hasLeadingZero(s)) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

/// Numeric identifiers carry no leading zeros, so a longer one is larger.
std::strong_ordering compareIdentifier(const std::string& a, const std::string& b) {
  const bool na = isDigits(a), nb = isDigits(b);
  if (na && nb) {
    // With equal lengths, byte order matches numeric order: "9" vs "10" is decided by length, and
    // "12" vs "21" by compare.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts below an alphanumeric one, so "1" < "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

// The first '+' is split off first, so "1.0.0+b-1" keeps "-1" in the build; the first '-' of the
// rest then starts the pre-release, so "1.0.0-rc-1" gives pre {"rc-1"}.
std::optional<SemVer> SemVer::parse(const std::string& text) {
  SemVer v;
  std::string rest = text;
  if (auto plus = rest.find('+'); plus != std::string::npos) {
    v.build = rest.substr(plus + 1);
    rest.resize(plus);
    for (const auto& id : split(v.build, '.'))
      if (!isIdentifier(id)) return std::nullopt;
  }
  if (auto dash = rest.find('-'); dash != std::string::npos) {
    v.pre = split(rest.substr(dash + 1), '.');
    rest.resize(dash);
    for (const auto& id : v.pre)
      if (!isIdentifier(id) || (isDigits(id) && hasLeadingZero(id))) return std::nullopt;
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !parseNumber(core[0], v.major) || !parseNumber(core[1], v.minor) ||
      !parseNumber(core[2], v.patch))
    return std::nullopt;
  return v;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Two releases give 0 <=> 0, equal; a release against a pre-release gives the release greater,
  // since its list size 0 is the smaller.
  if (a.pre.empty() || b.pre.empty()) return b.pre.size() <=> a.pre.size();
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i)
    if (auto c = compareIdentifier(a.pre[i], b.pre[i]); c != 0) return c;
  // All shared identifiers are equal, so the longer list wins: "1.0.0-alpha" < "1.0.0-alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace korv
