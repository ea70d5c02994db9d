// Starting this executable again: a restart (a new instance with the same arguments, then this
// one exits) or a helper instance that runs beside the game (the renderer probe).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korv {

/// Starts the running executable with `args` (not including argv[0]). Returns false when the
/// new instance could not be started. With `kept` the caller keeps the process (its pid, or
/// its handle on Windows) for reapSelf / releaseSelf; else it runs on by itself.
bool spawnSelf(const std::vector<std::string>& args, intptr_t* kept = nullptr);
/// True once a kept process has exited; it is then released.
bool reapSelf(intptr_t process);
/// Gives up a kept process that may still run: it finishes by itself.
void releaseSelf(intptr_t process);

}  // namespace korv
