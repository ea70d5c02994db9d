// The release manifest of the update server: where to ask (endpoints with placeholders), what
// counts as a manifest, and which installer entry applies to this program.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/update/semver.h"

namespace korv {

/// What this program is, for the endpoint placeholders and the platform keys.
struct UpdateTarget {
  std::string currentVersion;
  std::string os = "windows";
  std::string arch = "x86_64";
  std::string bundleType = "nsis";

  /// Platform keys tried in order: os-arch-bundle, then os-arch.
  std::vector<std::string> platformKeys() const;
};

struct ReleaseManifest {
  SemVer version;
  std::string versionText;             ///< `version` as written
  std::optional<std::string> notes;    ///< `notes`
  std::optional<std::string> pubDate;  ///< `pub_date`, RFC 3339
  /// The whole manifest, shared rather than copied: copies recurse once a nesting level.
  std::shared_ptr<const nlohmann::json> raw;
};

/// The deepest arrays and objects may nest in a manifest; its own fields need three levels.
constexpr int kMaxManifestDepth = 32;

struct InstallerEntry {
  std::string url;
  std::string signature;  ///< Base64 of the minisign signature file
};

/// The error for a missing or non-https endpoint, or "" when every endpoint may be asked.
std::string checkEndpoints(const std::vector<std::string>& endpoints);

/// Fills in {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, also written with
/// percent-encoded braces.
std::string expandEndpoint(std::string url, const UpdateTarget& target);

/// RFC 3339 date-time: 2024-05-01T12:30:00Z, with optional fraction and a numeric offset.
bool isRfc3339(const std::string& text);

/// One endpoint's answer. Not a manifest (nesting deeper than kMaxManifestDepth included):
/// none with `error` left empty (the next endpoint is asked); a manifest whose `pub_date` is not
/// RFC 3339: none with that error.
std::optional<ReleaseManifest> parseManifest(const std::string& body, std::string& error);

/// The installer entry: top-level `url` and `signature`, else the first platform key found.
std::optional<InstallerEntry> selectInstaller(const nlohmann::json& manifest,
                                              const UpdateTarget& target, std::string& error);

}  // namespace korv
