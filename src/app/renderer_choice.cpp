// Renderer choice and its dump field.
#include "app/renderer_choice.h"

#include "engine/scene/game.h"
#include "host/state_dump.h"
#include "host/store/key_value_store.h"

namespace korv {

std::optional<RendererChoice> parseRenderer(const std::string& name) {
  if (name == "cpu") return RendererChoice::Cpu;
  if (name == "gpu") return RendererChoice::Gpu;
  return std::nullopt;
}

RendererChoice chooseRenderer(const std::string& option, const std::filesystem::path& dataDir,
                              bool headless) {
  if (auto forced = parseRenderer(option)) return *forced;
  if (headless) return RendererChoice::Cpu;
  std::error_code ec;
  if (!std::filesystem::exists(dataDir / KeyValueStore::kFileName, ec)) return RendererChoice::Auto;
  auto store = KeyValueStore::open(dataDir);
  auto stored = store ? store->get(kRendererKey) : std::nullopt;
  return stored ? parseRenderer(*stored).value_or(RendererChoice::Auto) : RendererChoice::Auto;
}

void addRendererDump(StateDump& dump, Game& game) {
  dump.add([&game](nlohmann::json& root) {
    root["view"]["renderer"] = game.platform().gpu() ? "gpu" : "cpu";
  });
}

}  // namespace korv
