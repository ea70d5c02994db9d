// The headless runner's view of walls and zippers: their dump fields and "test" set-ups.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace korv {

class PlayScene;
class StateDump;

/// Adds the walls and zippers of the running play scene to the dump, under "play".
void addWallZipperDump(StateDump& dump);
/// "test wallstock N", "test wall Q R", "test zipper Q R": "" on success or the error;
/// none when args[0] names another command.
std::optional<std::string> runWallZipperTestCommand(PlayScene& play,
                                                    const std::vector<std::string>& args);

}  // namespace korv
