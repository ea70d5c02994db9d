// The release manifest an update server answers with: validation, the installer entry for
// this program and the endpoint placeholders.
#include "host/update/manifest.h"

#include <string>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto manifest = parseManifest(body, error);
  if (!manifest) return 0;
  fuzz::check(error.empty(), "a manifest came with an error", error);
  fuzz::check(SemVer::parse(manifest->versionText).has_value(), "an invalid version passed");
  if (manifest->pubDate) fuzz::check(isRfc3339(*manifest->pubDate), "an invalid pub_date passed");
  // Two targets: one at the manifest's own version with the remaining fields left default, and a
  // fixed Linux x86_64 AppImage at 1.1.0.
  const UpdateTarget targets[] = {
      {.currentVersion = manifest->versionText},
      {.currentVersion = "1.1.0", .os = "linux", .arch = "x86_64", .bundleType = "appimage"}};
  for (const UpdateTarget& target : targets) {
    std::string selectError;
    auto entry = selectInstaller(*manifest->raw, target, selectError);
    // selectInstaller must give exactly one of an entry or an error text, never both and never
    // neither.
    fuzz::check(entry.has_value() == selectError.empty(), "an entry and its error disagree",
                selectError);
    if (entry) {
      // The chosen URL has its placeholders filled from the target before checkEndpoints sees it.
      expandEndpoint(entry->url, target);
      checkEndpoints({entry->url});
    }
  }
  // Notes get the same placeholder expansion, with the first target.
  if (manifest->notes) expandEndpoint(*manifest->notes, targets[0]);
  return 0;
}
