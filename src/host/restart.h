// Restarting the program: a new instance with the same arguments, then this one exits.
#pragma once
#include <string>
#include <vector>

namespace korv {

/// Starts the running executable again with `args` (not including argv[0]).
/// Returns false when the new instance could not be started.
bool spawnSelf(const std::vector<std::string>& args);

}  // namespace korv
