// The developer console in the real program: lines typed by the runner, backquote pressed
// like a player, the run held and resumed, and what the dump shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run_program.h"

namespace fs = std::filesystem;
using korv::test::ProgramRun;
using nlohmann::json;

namespace {

// One run's result, the dumps its script wrote as files (in script order), and its stdout split
// into lines.
struct Dumped {
  ProgramRun run;
  std::vector<json> dumps;
  std::vector<std::string> out;  ///< stdout lines: the console's replies
};

// Runs the script with a fresh store (unless `args` name another); each `dump @` in it writes
// the next numbered file, read back in order.
Dumped runWithDumps(std::string script, std::string args = "") {
  // Each call gets a fresh folder, so the dump files numbered from 0 cannot be left over from
  // another call.
  fs::path dir = korv::test::freshTempDir("console-dumps");
  // When `args` is given it replaces both the seed and the data folder, so a caller who names its
  // own store also chooses the seed.
  if (args.empty()) args = "--seed 3 --data-dir " + (dir / "data").string();
  int n = 0;
  // Each placeholder becomes the next numbered path in script order: two of them become `0.json`
  // and `1.json`, and `n` ends at 2 for the read-back loop.
  for (size_t at; (at = script.find("dump @")) != std::string::npos;)
    script.replace(at, 6, "dump " + (dir / (std::to_string(n++) + ".json")).string());
  Dumped d;
  d.run = korv::test::runProgram(script, args);
  for (int i = 0; i < n; ++i) {
    std::ifstream f(dir / (std::to_string(i) + ".json"));
    json j;
    // A file that is missing or cannot be opened leaves `j` null but still takes its slot, so
    // `dumps[i]` always belongs to the i-th placeholder.
    if (f) f >> j;
    d.dumps.push_back(j);
  }
  std::istringstream lines(d.run.out);
  for (std::string l; std::getline(lines, l);) d.out.push_back(l);
  return d;
}

// True when any sound listed under the dump's played audio has this key.
bool played(const json& dump, const std::string& key) {
  for (const json& p : dump["audio"]["played"])
    if (p["key"] == key) return true;
  return false;
}

}  // namespace

TEST(ConsoleRun, RunnerTypesLinesIntoTheRealConsole) {
  Dumped d = runWithDumps(
      "scene start play\nframes 2\n"
      "console version\n"
      "console HELP\n"
      "console sv_cheats 1\n"
      "console Impulse 101\n"
      "console impulse\n"
      "console hp 2.9\n"
      "console music high\n"
      "frames 1\ndump @\n");
  ASSERT_EQ(d.run.code, 0) << d.run.err;
  // 22 lines: 1 for version, 16 for help (header included), and 1 for each of the five lines typed
  // after it, so the cheats reply sits at index 17.
  ASSERT_EQ(d.out.size(), 1u + 16 + 1 + 1 + 1 + 1 + 1);
  EXPECT_EQ(d.out[0], "Korvanite 1.1.0");
  EXPECT_EQ(d.out[1], "Available commands:");
  EXPECT_EQ(d.out[17], "cheats enabled");
  EXPECT_EQ(d.out[18], "Weapons loaded.");
  // Without its number the lowercase word is refused as unknown, and the console keeps answering
  // the lines that follow.
  EXPECT_EQ(d.out[19], "unknown command: impulse");
  // `hp 2.9` is applied as 2: the fraction is dropped, not rounded, and the dump's `playerHp`
  // agrees.
  EXPECT_EQ(d.out[20], "hp 2");
  EXPECT_EQ(d.out[21], "music high");

  const json& c = d.dumps[0]["console"];
  EXPECT_TRUE(c["open"].get<bool>()) << "typing opened the console";
  EXPECT_EQ(c["lines"][0], "Korvanite console \u2014 type \"help\" for commands");
  EXPECT_EQ(c["lines"][1], "]version");
  // Seven entries, one for each console line typed. Entry 3 keeps the capital letter it was typed
  // with.
  EXPECT_EQ(c["history"].size(), 7u);
  EXPECT_EQ(c["history"][3], "Impulse 101");
  EXPECT_EQ(c["historyIndex"], -1);
  EXPECT_EQ(c["input"], "");
  EXPECT_TRUE(c["cheatsEnabled"].get<bool>());
  const json& p = d.dumps[0]["play"];
  EXPECT_TRUE(p["_consoleArsenalMode"].get<bool>());
  EXPECT_FALSE(p["_consoleBfgMode"].get<bool>());
  EXPECT_EQ(p["playerHp"], 2);
  EXPECT_EQ(d.dumps[0]["audio"]["music"]["currentTrack"], "high");
  // The console sits last in the scene list, above play.
  EXPECT_EQ(d.dumps[0]["scenes"].back(), "console");
}

TEST(ConsoleRun, BackquoteHoldsTheRunAndReleasesIt) {
  // D is held from before the console opens and never released. The E, C, H, O and P key presses
  // and the `text echop` event are all sent while the console is open.
  Dumped d = runWithDumps(
      "scene start play\nframes 2\nkey down KeyD\nframes 5\ndump @\n"
      "key press Backquote\nframes 10\ndump @\nframes 10\ndump @\n"
      "key press KeyE\nkey press KeyC\nkey press KeyH\nkey press KeyO\nkey press KeyP\n"
      "text echop\nkey press Backquote\nframes 2\ndump @\n");
  ASSERT_EQ(d.run.code, 0) << d.run.err;
  ASSERT_EQ(d.dumps.size(), 4u);
  const json &before = d.dumps[0], &held = d.dumps[1], &still = d.dumps[2], &after = d.dumps[3];
  EXPECT_TRUE(held["console"]["open"].get<bool>());
  EXPECT_TRUE(held["play"]["_consolePaused"].get<bool>());
  EXPECT_TRUE(played(held, "pause"));
  EXPECT_EQ(held["play"]["player"]["vx"], 0) << "the ship stops under the console";
  EXPECT_EQ(still["play"]["elapsedMs"], held["play"]["elapsedMs"]) << "run time stands still";
  EXPECT_EQ(still["play"]["player"]["x"], held["play"]["player"]["x"]);
  // The frame in which Backquote arrives already adds no time, so the held dump matches the one
  // taken before the key.
  EXPECT_EQ(held["play"]["elapsedMs"], before["play"]["elapsedMs"])
      << "held from the frame the key arrives in";

  EXPECT_FALSE(after["console"]["open"].get<bool>());
  // The letters come only from the text event: the five key presses add nothing, or the input
  // would not be exactly "echop".
  EXPECT_EQ(after["console"]["input"], "echop") << "kept for the next opening";
  EXPECT_TRUE(after["prompt"].is_null()) << "P is typed, not the feedback key";
  EXPECT_FALSE(after["play"]["_consolePaused"].get<bool>());
  EXPECT_TRUE(played(after, "unpause"));
  EXPECT_GT(after["play"]["elapsedMs"].get<double>(), still["play"]["elapsedMs"].get<double>());
  EXPECT_GT(after["play"]["player"]["x"].get<double>(), still["play"]["player"]["x"].get<double>())
      << "D held throughout moves the ship again";
}

TEST(ConsoleRun, StorageCommands) {
  // The volume is stored first so there is something to clear. After the command the dumped store
  // must be empty.
  Dumped ok = runWithDumps("store set surge.masterVolume 0.5\nconsole clear_storage\ndump @\n");
  ASSERT_EQ(ok.run.code, 0) << ok.run.err;
  ASSERT_FALSE(ok.out.empty());
  EXPECT_EQ(ok.out[0], "localStorage cleared");
  EXPECT_TRUE(ok.dumps[0]["store"].empty());

  // Without a store the command fails, and the console goes on working.
  Dumped none = runWithDumps("console clear_storage\nconsole echo still here\n",
                             "--data-dir /dev/null/nowhere");
  ASSERT_EQ(none.run.code, 0) << none.run.err;
  // Exactly two replies: the error, and then the echo that proves the console still works.
  ASSERT_EQ(none.out.size(), 2u);
  EXPECT_EQ(none.out[0], "error: no storage is available");
  EXPECT_EQ(none.out[1], "still here");
}

TEST(ConsoleRun, TelemetryCommands) {
  // The name is typed after extra spaces. The reply shows it without them, while the store keeps
  // only its first 8 characters.
  Dumped d = runWithDumps(
      "console telemetry name   Ace Pilot 2000\n"
      "console telemetry OFF\n"
      "console telemetry\n"
      "console telemetry name\n"
      "console telemetry maybe\n"
      "dump @\n");
  ASSERT_EQ(d.run.code, 0) << d.run.err;
  // The status reply runs over several lines from `out[2]` on, so the two usage replies are found
  // from the end of the output.
  ASSERT_GE(d.out.size(), 8u);
  EXPECT_EQ(d.out[0], "callsign set to Ace Pilot 2000") << "the text as typed";
  EXPECT_EQ(d.out[1], "telemetry disabled");
  EXPECT_EQ(d.out[2], "telemetry: off");
  EXPECT_EQ(d.out[4], "callsign: Ace Pilo");
  EXPECT_EQ(d.out[d.out.size() - 2], "usage: telemetry name <callsign>");
  EXPECT_EQ(d.out.back(), "usage: telemetry [0|1|name <callsign>]");
  const json& store = d.dumps[0]["store"];
  EXPECT_EQ(store["korvanite.telemetry.friendlyName"], "Ace Pilo") << "stored cleaned";
  // "OFF" in capitals is accepted and stored as "0".
  EXPECT_EQ(store["korvanite.telemetry.enabled"], "0");
}

TEST(ConsoleRun, TitleIgnoresTheMenuWhileOpen) {
  // The console opens over the title, and pad button 0 is held for three frames and released.
  // After Backquote closes the console, the same button is pressed again.
  Dumped d = runWithDumps(
      "frames 60\npad connect\nframes 2\n"
      "key press Backquote\npad button 0 1\nframes 3\npad button 0 0\nframes 2\ndump @\n"
      "key press Backquote\npad button 0 1\nframes 3\ndump @\n");
  ASSERT_EQ(d.run.code, 0) << d.run.err;
  // Only boot and console are on the stack: the press under the console did not start a run.
  ASSERT_EQ(d.dumps[0]["scenes"], json({"boot", "console"}));
  EXPECT_FALSE(d.dumps[0]["boot"]["started"].get<bool>()) << "A under the console does nothing";
  const json& scenes = d.dumps[1]["scenes"];
  // The same button starts play once the console has closed.
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "play"), scenes.end())
      << "and starts the run once it closes";
}
