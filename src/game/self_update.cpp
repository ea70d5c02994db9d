// Self-update from the game's side: check, then download and install. Once the installer runs
// the updater exits the program (the installer starts the new version), so no restart is asked.
#include "game/self_update.h"

#include "host/host.h"
#include "host/update/updater.h"

namespace korv {
namespace {

void warnFailed(HostServices& host, const std::string& error) {
  if (host.warn) host.warn("[updater] update check failed: " + error);
}

}  // namespace

void runSelfUpdate(HostServices& host) {
  if (!host.insideShell || host.platformName != "Win32" || !host.updater) return;
  host.updater->check([&host](const std::optional<UpdateRecord>& update, const std::string& error) {
    if (!error.empty()) return warnFailed(host, error);
    if (!update) return;
    host.updater->downloadAndInstall(
        [&host](const std::string& error) { warnFailed(host, error); });
  });
}

}  // namespace korv
