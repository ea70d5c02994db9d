// runSelfUpdate: at start-up on Windows, looks for a newer release and installs it; a failure
// is only logged and the game carries on.
#pragma once

namespace korv {

struct HostServices;

/// Starts the check and returns at once; only inside the shell on "Win32".
void runSelfUpdate(HostServices& host);

}  // namespace korv
