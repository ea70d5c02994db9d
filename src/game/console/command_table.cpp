// The console's command table: the commands that are not cheats (the cheats are in
// cheats.cpp), registered in the order players see them described.
#include <cmath>
#include <stdexcept>

#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "host/product.h"
#include "game/console/cheats.h"
#include "game/console/commands.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "game/telemetry/telemetry.h"
#include "game/utils/text.h"
#include "host/host.h"
#include "host/store/key_value_store.h"

namespace korv {
namespace {

// Joins the arguments from index `from` onward with single spaces. The original spacing is already
// gone because splitWords collapsed it. A `from` past the end gives an empty string.
std::string joinWords(const CommandArgs& args, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) out += (i > from ? " " : "") + args[i];
  return out;
}

// Thrown errors reach the console as "error: " plus the message, through runCommandLine.
CommandReply clearStorage() {
  KeyValueStore* store = hostServices().store;
  if (!store) throw std::runtime_error("no storage is available");
  if (!store->clear()) throw std::runtime_error("the storage could not be cleared");
  return {"localStorage cleared"};
}

// This command is registered without the cheat flag, so it always runs. The value is lower-cased,
// so "TRUE" works; with no argument it only reports the current setting.
CommandReply svCheats(const CommandArgs& args, ConsoleContext& ctx) {
  bool& enabled = ctx.state->cheatsEnabled;
  if (args.empty()) return {enabled ? "sv_cheats 1" : "sv_cheats 0"};
  const std::string v = asciiLower(args[0]);
  if (v == "1" || v == "true") {
    enabled = true;
    return {"cheats enabled"};
  }
  if (v == "0" || v == "false") {
    enabled = false;
    return {"cheats disabled"};
  }
  return {"usage: sv_cheats 0|1"};
}

// Level time is truncated to whole seconds: an elapsedMs of 61999 shows as "61s".
CommandReply status(ConsoleContext& ctx) {
  PlayScene* play = ctx.getPlayScene();
  if (!play || !play->player) return {"not in a run"};
  return {"score " + std::to_string(play->score),
          "hp " + std::to_string(play->playerHp) + "/" + std::to_string(PLAYER.hp),
          "level time " + std::to_string(static_cast<long long>(play->elapsedMs / 1000)) + "s",
          play->_consoleGod ? "god on" : "god off"};
}

// With an argument, forceTrack's message is the whole reply and any further words are ignored.
// Without one, the tracks are listed along with the current one.
CommandReply musicCommand(const CommandArgs& args) {
  if (!args.empty()) return {forceTrack(args[0]).message};
  CommandReply out{"Available tracks:"};
  for (const std::string& id : trackIds()) out.push_back("  " + id);
  out.push_back("  auto \u2014 resume level-driven combat BGM");
  out.push_back("current: " + currentTrack() + (isTrackForced() ? " (forced)" : ""));
  return out;
}

// Only the first word is lower-cased. After "name", the rest is joined and trimmed with its case
// kept, and a bare "telemetry name" gives the usage text.
CommandReply telemetryCommand(const CommandArgs& args) {
  if (args.empty()) return telemetry().telemetryStatusLines();
  const std::string first = asciiLower(args[0]);
  if (first == "0" || first == "off" || first == "false") {
    telemetry().setTelemetryEnabled(false);
    return {"telemetry disabled"};
  }
  if (first == "1" || first == "on" || first == "true") {
    telemetry().setTelemetryEnabled(true);
    return {"telemetry enabled"};
  }
  if (first == "name") {
    const std::string callsign(trimText(joinWords(args, 1)));
    if (callsign.empty()) return {"usage: telemetry name <callsign>"};
    telemetry().setCallsign(callsign);
    return {"callsign set to " + callsign};
  }
  return {"usage: telemetry [0|1|name <callsign>]"};
}

// Only "0" and "1" are accepted; unlike sv_cheats, "true" and "false" are not.
CommandReply rumbleCommand(const CommandArgs& args) {
  if (args.empty()) return {Sound.rumbleEnabled() ? "rumble 1" : "rumble 0"};
  const std::string v = asciiLower(args[0]);
  if (v != "0" && v != "1") return {"usage: rumble 0|1"};
  Sound.setRumbleEnabled(v == "1");
  return {v == "1" ? "rumble on" : "rumble off"};
}

// None of these are cheats. They check only for a play scene, not for its ship.
void addRunCommands(CommandTable& t) {
  t.add({"restart", "Restart the current run", "", [](const CommandArgs&, ConsoleContext& ctx) {
           PlayScene* play = ctx.getPlayScene();
           if (!play) return CommandReply{"not in a run"};
           play->scene.restart();
           return CommandReply{"restarting"};
         }});
  t.add({"quit", "Return to title", "", [](const CommandArgs&, ConsoleContext& ctx) {
           PlayScene* play = ctx.getPlayScene();
           if (!play) return CommandReply{"already on title"};
           play->scene.start("boot");
           return CommandReply{"title"};
         }});
  t.add({"pause", "Toggle pause", "", [](const CommandArgs&, ConsoleContext& ctx) {
           PlayScene* play = ctx.getPlayScene();
           if (!play) return CommandReply{"not in a run"};
           play->togglePause();
           // The reply reads isPaused after the toggle, so it reports the new state.
           return CommandReply{play->isPaused ? "paused" : "unpaused"};
         }});
  t.add({"status", "Show run status", "",
         [](const CommandArgs&, ConsoleContext& ctx) { return status(ctx); }});
  t.add({"music", "Set BGM track (or list tracks)", "[track|auto]",
         [](const CommandArgs& args, ConsoleContext&) { return musicCommand(args); }});
  t.add({"telemetry", "Telemetry status / enable / callsign", "[0|1|name <callsign>]",
         [](const CommandArgs& args, ConsoleContext&) { return telemetryCommand(args); }});
}

}  // namespace

// Registration order fixes which entry find returns first for a name; help itself sorts by name.
std::unique_ptr<CommandTable> createCommandRegistry() {
  auto table = std::make_unique<CommandTable>();
  CommandTable& t = *table;
  // Returning the unique_ptr moves only the pointer, never the table object, so `self` keeps
  // pointing at the live table.
  const CommandTable* self = table.get();  // lives as long as its own help command
  t.add({"help", "List commands", "", [self](const CommandArgs&, ConsoleContext& ctx) {
           // A null state counts as cheats off, so the listing hides the cheats.
           return helpLines(*self, ctx.state && ctx.state->cheatsEnabled);
         }});
  // One handler is shared by clear and cls. Its empty reply logs nothing.
  auto clear = [](const CommandArgs&, ConsoleContext& ctx) {
    ctx.clear();
    return CommandReply{};
  };
  t.add({"clear", "Clear console output", "", clear});
  t.add({"clear_storage", "Clear the stored settings", "",
         [](const CommandArgs&, ConsoleContext&) { return clearStorage(); }});
  t.add({"cls", "Clear console output", "", clear});
  t.add({"echo", "Print text", "",
         [](const CommandArgs& args, ConsoleContext&) { return CommandReply{joinWords(args)}; }});
  t.add({"version", "Show build version", "", [](const CommandArgs&, ConsoleContext&) {
           return CommandReply{"Korvanite " + std::string(product::version())};
         }});
  t.add({"mute", "Mute audio", "", [](const CommandArgs&, ConsoleContext&) {
           Sound.setMuted(true);
           return CommandReply{"muted"};
         }});
  t.add({"unmute", "Unmute audio", "", [](const CommandArgs&, ConsoleContext&) {
           Sound.setMuted(false);
           return CommandReply{"unmuted"};
         }});
  t.add({"rumble", "Gamepad rumble on or off", "0|1",
         [](const CommandArgs& args, ConsoleContext&) { return rumbleCommand(args); }});
  // sv_cheats is registered ungated ahead of the cheats, so cheats can always be switched on.
  t.add({"sv_cheats", "Enable cheat commands", "0|1", svCheats});
  addCheatCommands(t);
  addRunCommands(t);
  return table;
}

}  // namespace korv
