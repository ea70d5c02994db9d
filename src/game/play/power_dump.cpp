// The runner's dump of cores, buffs, the surge shield and the HUD.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/display/text_object.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "host/state_dump.h"

namespace korv {
namespace {

// Formats the low 24 bits of a colour as lowercase "#rrggbb". The mask drops anything above the
// three channels, so the result is always seven characters and fits the 8-byte buffer with its
// terminator. For example, 0x12FF8800 is masked to 0xFF8800 and prints "#ff8800".
std::string cssHex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

// A HUD text that was never created dumps as JSON null rather than being left out, so every text
// key is always present. Colours go out as CSS hex strings through cssHex.
nlohmann::json textJson(const Text* t) {
  if (!t) return nullptr;
  return {{"text", t->text()},     {"x", t->x},         {"y", t->y},
          {"visible", t->visible}, {"alpha", t->alpha}, {"color", cssHex(t->style().color)}};
}

nlohmann::json hudStateJson(const HudState& s) {
  // Buff rows become an array of {kind, progress} objects, in the order the HUD state holds them,
  // with each kind written as its string key.
  nlohmann::json bars = nlohmann::json::array();
  for (const BuffBar& b : s.buffBars)
    bars.push_back({{"kind", coreKindKey(b.kind)}, {"progress", b.progress}});
  // Every HudState field is copied under its own name. A None surge status is written as null
  // rather than as surgeStatusKey's empty string.
  nlohmann::json j = {{"score", s.score},
                      {"level", s.level},
                      {"hp", s.hp},
                      {"maxHp", s.maxHp},
                      {"multiplier", s.multiplier},
                      {"comboTimerMs", s.comboTimerMs},
                      {"surgeCharge", s.surgeCharge},
                      {"surgeCooldownMs", s.surgeCooldownMs},
                      {"surgeCharging", s.surgeCharging},
                      {"surgeReady", s.surgeReady},
                      {"surgeUnlockProgress", s.surgeUnlockProgress},
                      {"surgeStatus", s.surgeStatus == SurgeStatus::None
                                          ? nlohmann::json(nullptr)
                                          : nlohmann::json(surgeStatusKey(s.surgeStatus))},
                      {"repairAvailable", s.repairAvailable},
                      {"wallStock", s.wallStock},
                      {"buffBars", bars},
                      {"timeMs", s.timeMs}};
  // An absent hp flash dumps as null; a present one dumps as an object with index, life and
  // maxLife.
  j["hpFlash"] = s.hpFlash ? nlohmann::json{{"index", s.hpFlash->index},
                                            {"life", s.hpFlash->life},
                                            {"maxLife", s.hpFlash->maxLife}}
                           : nlohmann::json(nullptr);
  // The zipper boost follows the same rule: null when absent, otherwise its stacks and progress.
  j["zipperBoost"] = s.zipperBoost ? nlohmann::json{{"stacks", s.zipperBoost->stacks},
                                                    {"progress", s.zipperBoost->progress}}
                                   : nlohmann::json(nullptr);
  return j;
}

// The state dumped is the one the HUD was last drawn from, not a freshly gathered one, so it
// matches what is on screen.
nlohmann::json hudJson(const Hud& hud) {
  return {{"scoreText", textJson(hud.scoreText)},
          {"levelText", textJson(hud.levelText)},
          {"comboText", textJson(hud.comboText)},
          {"surgeReadyText", textJson(hud.surgeReadyText)},
          {"repairReadyText", textJson(hud.repairReadyText)},
          {"wallText", textJson(hud.wallText)},
          {"zipperText", textJson(hud.zipperText)},
          {"cursorY", hud.cursorY},
          {"hudState", hudStateJson(hud.last)}};
}

}  // namespace

// Only registers a callback; the scene is looked up each time a dump is taken, not when this is
// called.
void addPowerDump(StateDump& dump) {
  dump.add([](nlohmann::json& root) {
    const PlayScene* play = activePlayScene();
    // With no active play scene nothing is written, so the dump then has no "play" key at all.
    if (!play) return;
    // operator[] creates "play" if it is missing and reuses it otherwise, so other sections under
    // "play" are kept.
    nlohmann::json& p = root["play"];
    // The zipper boost's two fields are the zippers' own dump.
    for (CoreKind k : CORE_KINDS)
      p["buffs"][std::string(coreKindKey(k)) + "Until"] = buffUntil(play->buffs, k);
    // No cores on the floor gives an empty array, not null.
    nlohmann::json cores = nlohmann::json::array();
    for (const Core& c : play->cores)
      cores.push_back(
          {{"x", c.x}, {"y", c.y}, {"kind", coreKindKey(c.kind)}, {"spawnMs", c.spawnMs}});
    p["cores"] = cores;
    const Surge& s = play->surge;
    // Every Surge field is dumped under its own member name.
    p["surge"] = {{"ready", s.ready},
                  {"killProgress", s.killProgress},
                  {"charging", s.charging},
                  {"holdMs", s.holdMs},
                  {"charge", s.charge},
                  {"radius", s.radius},
                  {"cooldownMs", s.cooldownMs},
                  {"activeMs", s.activeMs},
                  {"shieldWarnPlayed", s.shieldWarnPlayed}};
    // The HUD goes under "hud" inside "play", next to the buffs, cores and surge sections.
    p["hud"] = hudJson(play->hud);
  });
}

}  // namespace korv
