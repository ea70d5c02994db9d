// Renderer choice, the probe's child process side, and the dump field.
#include "app/renderer_choice.h"

#include <cstdio>

#include "engine/scene/game.h"
#include "host/renderer_memo.h"
#include "host/state_dump.h"
#include "host/store/key_value_store.h"
#include "host/system/system.h"

namespace korv {

std::optional<RendererChoice> parseRenderer(const std::string& name) {
  // "auto" and any other name give nullopt, which leaves the choice to the later steps of
  // planRenderer.
  if (name == "cpu" || name == "software") return RendererChoice::Cpu;
  if (name == "gpu") return RendererChoice::Gpu;
  return std::nullopt;
}

namespace {
RendererPlan fixed(RendererChoice choice) {
  RendererPlan plan;
  plan.choice = choice;
  return plan;
}
}  // namespace

// Precedence: --renderer cpu/gpu, then CPU for headless, then a stored "cpu"/"gpu" unless the
// option is "auto", then the memo; with option "" and stored "gpu" in a window the plan is Gpu.
RendererPlan planRenderer(const std::string& option, const std::optional<std::string>& stored,
                          const std::filesystem::path& dataDir, bool headless) {
  if (auto forced = parseRenderer(option)) return fixed(*forced);
  if (headless) return fixed(RendererChoice::Cpu);
  // A stored value that is neither "cpu", "software" nor "gpu" falls through to the memo.
  if (option != "auto" && stored)
    if (auto forced = parseRenderer(*stored)) return fixed(*forced);
  // Without a data folder nothing can be remembered: the window itself is tried.
  if (dataDir.empty()) return fixed(RendererChoice::Auto);
  RendererPlan plan;
  plan.identity = graphicsDriverIdentity();
  if (auto memo = readRendererMemo(dataDir, plan.identity)) {
    // A memo saying GPU gives Auto rather than Gpu, so the window may still fall back; remembered
    // lets settleRenderer act on the result.
    plan.choice = memo->gpu ? RendererChoice::Auto : RendererChoice::Cpu;
    plan.remembered = true;
    plan.device = memo->device;
  } else {
    // Nothing known: draw on the CPU now and mark the plan for a background probe.
    plan.choice = RendererChoice::Cpu;
    plan.probe = true;
  }
  return plan;
}

std::optional<std::string> storedRenderer(const std::filesystem::path& dataDir) {
  std::error_code ec;
  // Checking for the file first keeps a fresh folder from getting a store; a filesystem error
  // counts as no setting.
  if (dataDir.empty() || !std::filesystem::exists(dataDir / KeyValueStore::kFileName, ec))
    return std::nullopt;
  auto store = KeyValueStore::open(dataDir);
  return store ? store->get(kRendererKey) : std::nullopt;
}

int runRendererProbe(const std::filesystem::path& dir) {
  lowerOwnPriority();
  // The probe ends itself after 30 (as passed to limitOwnLife), so a hanging driver cannot keep it
  // alive.
  limitOwnLife(30);  // a driver that hangs must not leave the probe behind
  const std::string identity = graphicsDriverIdentity();
  std::string device;
  std::optional<bool> gpu = probeGraphicsHardware(device);
  // Without a display no memo is written, so the next start plans a probe again.
  if (!gpu) {
    std::fprintf(stderr, "korvanite: renderer probe: no display to probe\n");
    return 1;
  }
  if (!writeRendererMemo(dir, identity, {*gpu, device})) {
    std::fprintf(stderr, "korvanite: renderer probe: cannot write its answer\n");
    return 1;
  }
  return 0;
}

void addRendererDump(StateDump& dump, Game& game) {
  dump.add([&game](nlohmann::json& root) {
    root["view"]["renderer"] = game.platform().gpu() ? "gpu" : "cpu";
  });
}

}  // namespace korv
