// The console's cheat commands. Each works only while sv_cheats is on (the table's gate);
// the flags they set on the play scene outlive runs.
#include "game/console/cheats.h"

#include <cmath>
#include <cstdlib>

#include "game/balance/balance.h"
#include "game/play/power.h"
#include "game/scenes/play_scene.h"
#include "game/utils/text.h"

namespace korv {
namespace {

// God mode holds invulnMs at this value while it is on; the god toggle sets it back to 0 when
// switched off.
constexpr double kGodInvulnMs = 1'000'000'000;
constexpr const char* kNotInRun = "not in a run";

// The play scene when it has its ship, else null.
PlayScene* shipScene(ConsoleContext& ctx) {
  // Null both when no play scene is running and when the scene has no player ship yet; every
  // command that goes through here then replies kNotInRun.
  PlayScene* play = ctx.getPlayScene();
  return play && play->player ? play : nullptr;
}

// Unlike the god command, this only switches god mode on, so calling it while god mode is already
// on leaves it on.
void godOn(PlayScene& play) {
  play._consoleGod = true;
  play.invulnMs = kGodInvulnMs;
}

// Each of the three buff deadlines is pushed through extendBuffUntil from the current run time,
// the same way give does for a single buff.
void giveAllBuffs(PlayScene& play) {
  for (double* until :
       {&play.buffs.ricochetUntil, &play.buffs.firerateUntil, &play.buffs.multishotUntil})
    *until = extendBuffUntil(*until, play.elapsedMs);
}

CommandReply setHp(const CommandArgs& args, ConsoleContext& ctx) {
  PlayScene* play = shipScene(ctx);
  if (!play) return {kNotInRun};
  // No argument gives nullopt and the usage text. Infinity, NaN and negatives are rejected too, so
  // "hp Infinity" and "hp -1" both fail, while "hp 0x3" reads as 3.
  std::optional<double> n = args.empty() ? std::nullopt : parseNumber(args[0]);
  if (!n || !std::isfinite(*n) || *n < 0) return {"usage: hp <n>"};
  // The value is floored and then clamped to the maximum: "hp 2.7" gives 2 and "hp 999" gives
  // PLAYER.hp. The clamp keeps the int cast in range.
  play->playerHp = static_cast<int>(std::min<double>(PLAYER.hp, std::floor(*n)));
  play->redrawArenaBg();
  // Setting HP to 0 ends the run the same way the kill command does.
  if (play->playerHp == 0) play->triggerGameOver();
  return {"hp " + std::to_string(play->playerHp)};
}

CommandReply give(const CommandArgs& args, ConsoleContext& ctx) {
  // Only a running play scene is required here, not its ship, so a buff can be granted before the
  // player exists.
  PlayScene* play = ctx.getPlayScene();
  if (!play) return {kNotInRun};
  // The reply echoes the lower-cased word as typed, alias included: "give RATE" replies "gave
  // rate".
  const std::string kind = args.empty() ? "" : asciiLower(args[0]);
  Buffs& b = play->buffs;
  double* until = kind == "ricochet"                       ? &b.ricochetUntil
                  : kind == "firerate" || kind == "rate"   ? &b.firerateUntil
                  : kind == "multishot" || kind == "multi" ? &b.multishotUntil
                                                           : nullptr;
  if (!until) return {"usage: give ricochet|firerate|multishot"};
  *until = extendBuffUntil(*until, play->elapsedMs);
  return {"gave " + kind};
}

CommandReply cowLevel(ConsoleContext& ctx) {
  // The count goes up before it is read. Counts 1 to 4 reply COW_LINES[0..3], count 5 replies
  // "Moo." followed by the art, and counts 6 and beyond repeat the first line. The cheat gate has
  // already rejected a null state.
  const int count = ++ctx.state->cowCount;
  if (count <= 4) return {std::string(COW_LINES[count - 1])};
  if (count > 5) return {std::string(COW_LINES[0])};
  CommandReply out{"Moo."};
  for (std::string_view line : COW_ART) out.emplace_back(line);
  return out;
}

// A cheat that needs the ship: `fn` runs with the scene and gives the reply.
template <class Fn>
CommandHandler onShip(Fn fn) {
  // Arguments are ignored, so extra words after the command name are accepted and dropped.
  return [fn](const CommandArgs&, ConsoleContext& ctx) -> CommandReply {
    PlayScene* play = shipScene(ctx);
    if (!play) return {kNotInRun};
    return {fn(*play)};
  };
}

// A mode flag that stays set once switched on.
CommandHandler modeCheat(bool PlayScene::*flag, const char* already, const char* done,
                         void (*after)(PlayScene&) = nullptr) {
  // Nothing in these cheats clears the flag. `after` runs only on the first switch-on, and a
  // repeat call replies `already` without side effects.
  return onShip([=](PlayScene& play) {
    if (play.*flag) return already;
    play.*flag = true;
    if (after) after(play);
    return done;
  });
}

}  // namespace

// An empty or blank input gives 0. For the 0x, 0o and 0b prefixes, every digit must be below the
// base: "0x1F" is 1*16+15 = 31, while "0b2" and "0xg" give none. A bare "0x" is not longer than
// two characters, so it falls through to the decimal path, where the 'x' rejects it.
std::optional<double> parseNumber(std::string_view text) {
  text = trimText(text);
  if (text.empty()) return 0.0;
  std::string s(text);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) base = 8;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) base = 2;
  if (base != 10) {
    double v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (d >= base) return std::nullopt;
      v = v * base + d;
    }
    return v;
  }
  // This check is case-sensitive, so "infinity" is rejected by the character filter below.
  if (s == "Infinity" || s == "+Infinity") return HUGE_VAL;
  if (s == "-Infinity") return -HUGE_VAL;
  // Plain decimals only: strtod alone would also take "inf", "nan" and hex floats.
  if (s.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// Every entry passes true as its cheat flag, so the table wraps each handler in the sv_cheats
// gate.
void addCheatCommands(CommandTable& t) {
  t.add({"god", "Toggle invulnerability", "", onShip([](PlayScene& play) {
           // This flips the current state, unlike godOn, and also clears invulnerability when
           // switching off.
           play._consoleGod = !play._consoleGod;
           play.invulnMs = play._consoleGod ? kGodInvulnMs : 0;
           return play._consoleGod ? "god on" : "god off";
         }),
         true});
  t.add({"hp", "Set player HP", "<n>", setHp, true});
  t.add({"give", "Grant a buff (ricochet|firerate|multishot)", "<buff>", give, true});
  t.add({"kill", "End the current run", "", onShip([](PlayScene& play) {
           play.playerHp = 0;
           play.triggerGameOver();
           return "dead";
         }),
         true});
  // The background is redrawn after the HP change, as setHp does. God mode is switched on rather
  // than toggled.
  t.add({"idkfa", "Full HP, all cores, and god mode", "", onShip([](PlayScene& play) {
           play.playerHp = PLAYER.hp;
           play.redrawArenaBg();
           giveAllBuffs(play);
           godOn(play);
           return "Very happy ammo added.";
         }),
         true});
  t.add({"poweroverwhelming", "Enable god mode", "", onShip([](PlayScene& play) {
           godOn(play);
           return "Power overwhelming.";
         }),
         true});
  // This is the one cheat here that does not need a ship.
  t.add({"thereisnocowlevel", "???", "",
         [](const CommandArgs&, ConsoleContext& ctx) { return cowLevel(ctx); }, true});
  // The world is redrawn only when car mode is first switched on.
  t.add({"howdoyouturnthisthingon", "Turn the ship into a red sports car", "",
         modeCheat(&PlayScene::_consoleCarMode, "Already the fastest car in the hex.",
                   "A red sports car appears.", [](PlayScene& play) { play.redrawWorld(); }),
         true});
  // The name holds a space; matchCommand joins leading words with single spaces, so typing
  // "impulse   101" still matches.
  t.add({"impulse 101", "All weapon cores for the run", "",
         modeCheat(&PlayScene::_consoleArsenalMode, "Weapons already loaded.", "Weapons loaded."),
         true});
  t.add({"bfg9000", "Equip the BFG9000", "",
         modeCheat(&PlayScene::_consoleBfgMode, "BFG9000 already online.", "BFG9000 activated."),
         true});
}

}  // namespace korv
