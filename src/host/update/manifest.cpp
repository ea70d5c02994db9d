// Endpoint rules, manifest validation and installer-entry selection.
#include "host/update/manifest.h"

#include <array>
#include <string_view>

#include "host/net/http_client.h"

namespace korv {
namespace {

// The search resumes past the inserted text, so a replacement that itself holds `from` is not
// expanded again.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

bool isLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12 because it indexes `kDays`; isRfc3339 checks the month before it gets here.
// For example, 2024-02-29 is accepted (divisible by 4, not by 100), while 1900-02-29 is refused.
int daysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

/// Reads `n` digits at `pos` into `out`; false when they are not all digits.
bool digits(const std::string& s, size_t& pos, size_t n, int& out) {
  // Bounds are checked before any character is read. `pos` moves only on success, but `out` may
  // already hold a partial number on failure.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

// Consumes exactly one character when it is any of those in `any`; the end of the text never
// matches.
bool expect(const std::string& s, size_t& pos, const char* any) {
  if (pos >= s.size() || std::string_view(any).find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

/// A text field that may be absent or null; anything else but a string makes it invalid.
bool optionalText(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

/// True when no array or object in `text` opens deeper than `limit`. Exact for valid JSON;
/// whatever it says of broken JSON, the parser refuses that anyway.
bool nestsWithin(std::string_view text, int limit) {
  // A backslash inside a string skips the next character, so an escaped quote does not end the
  // string, and brackets inside strings are never counted. With a limit of 32, the 33rd unclosed
  // opening bracket returns false.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// A `url` or `signature` that is missing, null or not a string gets the same "not set" error.
std::optional<InstallerEntry> entryFrom(const nlohmann::json& j, std::string& error) {
  std::optional<std::string> url, signature;
  if (!optionalText(j, "url", url) || !url) {
    error = "the `url` field was not set on the updater response";
    return std::nullopt;
  }
  if (!optionalText(j, "signature", signature) || !signature) {
    error = "the `signature` field was not set on the updater response";
    return std::nullopt;
  }
  return InstallerEntry{*url, *signature};
}

}  // namespace

// With the defaults this gives "windows-x86_64-nsis", then "windows-x86_64".
std::vector<std::string> UpdateTarget::platformKeys() const {
  return {os + "-" + arch + "-" + bundleType, os + "-" + arch};
}

// Stops at the first endpoint that is not https; "" means all of them passed.
std::string checkEndpoints(const std::vector<std::string>& endpoints) {
  if (endpoints.empty()) return "Updater does not have any endpoints set.";
  for (const auto& e : endpoints)
    if (!isHttpsUrl(e))
      return "The configured updater endpoint must use a secure protocol like `https`.";
  return "";
}

// Each placeholder is replaced in three spellings: literal braces, and percent-encoded braces in
// upper or lower case. For example, "/{{target}}/{{arch}}" becomes "/windows/x86_64" with the
// defaults.
std::string expandEndpoint(std::string url, const UpdateTarget& target) {
  const std::pair<const char*, const std::string*> names[] = {
      {"current_version", &target.currentVersion},
      {"target", &target.os},
      {"arch", &target.arch},
      {"bundle_type", &target.bundleType}};
  for (const auto& [name, value] : names) {
    replaceAll(url, "{{" + std::string(name) + "}}", *value);
    replaceAll(url, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    replaceAll(url, "%7b%7b" + std::string(name) + "%7d%7d", *value);
  }
  return url;
}

bool isRfc3339(const std::string& s) {
  size_t p = 0;
  int y, mo, d, h, mi, sec;
  if (!digits(s, p, 4, y) || !expect(s, p, "-") || !digits(s, p, 2, mo) || !expect(s, p, "-") ||
      !digits(s, p, 2, d) || !expect(s, p, "Tt") || !digits(s, p, 2, h) || !expect(s, p, ":") ||
      !digits(s, p, 2, mi) || !expect(s, p, ":") || !digits(s, p, 2, sec))
    return false;
  // Short-circuiting rejects a bad month before daysInMonth indexes its table. A seconds value of
  // 60 is allowed for a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 60)
    return false;
  // A fraction is optional, but a '.' must be followed by at least one digit.
  if (p < s.size() && s[p] == '.') {
    const size_t start = ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    if (p == start) return false;
  }
  // After a 'Z', nothing may follow; otherwise a "+hh:mm" or "-hh:mm" offset must end the text.
  if (expect(s, p, "Zz")) return p == s.size();
  int oh, om;
  if (!expect(s, p, "+-") || !digits(s, p, 2, oh) || !expect(s, p, ":") || !digits(s, p, 2, om))
    return false;
  return p == s.size() && oh <= 23 && om <= 59;
}

std::optional<ReleaseManifest> parseManifest(const std::string& body, std::string& error) {
  // An empty error on return tells the caller to try the next endpoint, so an error left over from
  // earlier must not remain.
  error.clear();
  // Deep nesting is refused before parsing: copying or printing such a document recurses once
  // a level and would run out of stack.
  if (!nestsWithin(body, kMaxManifestDepth)) return std::nullopt;
  // Without exceptions, bad input parses to a discarded value, which fails the object check below.
  auto raw = std::make_shared<nlohmann::json>(nlohmann::json::parse(body, nullptr, false));
  const nlohmann::json& j = *raw;
  if (!j.is_object()) return std::nullopt;
  ReleaseManifest m;
  m.raw = raw;
  auto version = j.find("version");
  if (version == j.end() || !version->is_string()) return std::nullopt;
  m.versionText = version->get<std::string>();
  auto parsed = SemVer::parse(m.versionText);
  if (!parsed) return std::nullopt;
  m.version = *parsed;
  if (!optionalText(j, "notes", m.notes) || !optionalText(j, "pub_date", m.pubDate))
    return std::nullopt;
  // `platforms` may be absent, but when present it must be an object, so selectInstaller can
  // search it.
  if (auto p = j.find("platforms"); p != j.end() && !p->is_object()) return std::nullopt;
  // This is the only refusal that sets `error`, and it comes after the manifest has passed every
  // other check.
  if (m.pubDate && !isRfc3339(*m.pubDate)) {
    error = "invalid value for `pub_date`: " + *m.pubDate;
    return std::nullopt;
  }
  return m;
}

std::optional<InstallerEntry> selectInstaller(const nlohmann::json& manifest,
                                              const UpdateTarget& target, std::string& error) {
  // Either top-level field alone selects top-level mode, even when `platforms` exists; entryFrom
  // then reports the missing one.
  const bool topLevel = manifest.contains("url") || manifest.contains("signature");
  auto platforms = manifest.find("platforms");
  if (topLevel || platforms == manifest.end()) return entryFrom(manifest, error);
  const auto keys = target.platformKeys();
  for (const auto& key : keys) {
    auto entry = platforms->find(key);
    // An entry that is not an object counts as missing, so the next key still gets its turn.
    if (entry == platforms->end() || !entry->is_object()) continue;
    return entryFrom(*entry, error);
  }
  std::string tried;
  // The error lists the keys in the order tried, for example "windows-x86_64-nsis,
  // windows-x86_64".
  for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
  error = "None of the fallback platforms `" + tried +
          "` were found in the response `platforms` object";
  return std::nullopt;
}

}  // namespace korv
