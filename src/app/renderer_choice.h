// Which path draws the frames: the --renderer option, else the stored setting (windows only),
// else what the renderer probe remembered for this graphics driver; a start that knows nothing
// yet draws on the CPU and probes in a child process for the next start. Also the path in use
// for the state dump.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/platform.h"

namespace korv {

class Game;
class StateDump;

/// Store key of the stored choice: "cpu" or "gpu" force one; anything else leaves it open.
inline constexpr const char* kRendererKey = "surge.renderer";

/// "cpu" (or "software") / "gpu" as a choice; nullopt for anything else.
std::optional<RendererChoice> parseRenderer(const std::string& name);

/// How a run's drawing path was chosen.
struct RendererPlan {
  RendererChoice choice = RendererChoice::Cpu;  ///< what the platform is asked for
  bool remembered = false;  ///< from the probe's memo for this driver
  bool probe = false;       ///< nothing known yet: probe in the background for the next start
  std::string identity;     ///< the graphics driver's identity, when the memo was consulted
  std::string device;       ///< the remembered device
};

/// The plan for a run: `option` (from --renderer; "auto" skips the stored setting) when given,
/// else for a window `stored` (the store's kRendererKey), else the probe's memo in `dataDir`
/// (Auto when it says GPU, Cpu when it says none, Cpu and a probe when it says nothing; Auto
/// without a data folder). Headless runs draw on the CPU unless told otherwise.
RendererPlan planRenderer(const std::string& option, const std::optional<std::string>& stored,
                          const std::filesystem::path& dataDir, bool headless);

/// The stored setting in `dataDir`'s store, without creating a store.
std::optional<std::string> storedRenderer(const std::filesystem::path& dataDir);

/// The child process's work for `--probe-renderer DIR`: probes the graphics driver at a low
/// priority and remembers the answer in DIR. Exit code 0 when remembered.
int runRendererProbe(const std::filesystem::path& dir);

/// Adds view.renderer ("cpu" or "gpu": the path drawing the frames) to the dump.
void addRendererDump(StateDump& dump, Game& game);

}  // namespace korv
