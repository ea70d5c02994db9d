// Test-only runner commands of the play scene ("test player X Y", ...).
#pragma once
#include <string>
#include <vector>

namespace korv {

class PlayScene;

/// Runs one "test" command (args[0] is its name); "" on success, else the error.
std::string runPlayTestCommand(PlayScene& play, const std::vector<std::string>& args);

}  // namespace korv
