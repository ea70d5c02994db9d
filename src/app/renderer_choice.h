// Which path draws the frames: the --renderer option, else the stored setting (windows only),
// else the machine decides; and the path in use for the state dump.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/platform.h"

namespace korv {

class Game;
class KeyValueStore;
class StateDump;

/// Store key of the stored choice: "cpu" or "gpu" force one; anything else leaves it open.
inline constexpr const char* kRendererKey = "surge.renderer";

/// "cpu" / "gpu" as a choice; nullopt for anything else.
std::optional<RendererChoice> parseRenderer(const std::string& name);

/// The choice for a run: `option` (from --renderer) when given, else for a window the
/// setting stored in `dataDir`, else Auto for a window and the software path headless.
RendererChoice chooseRenderer(const std::string& option, const std::filesystem::path& dataDir,
                              bool headless);

/// Adds view.renderer ("cpu" or "gpu": the path drawing the frames) to the dump.
void addRendererDump(StateDump& dump, Game& game);

}  // namespace korv
