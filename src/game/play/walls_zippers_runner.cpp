// The headless runner's view of walls and zippers: their dump fields and "test" set-ups.
#include "game/play/walls_zippers_runner.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "host/state_dump.h"

namespace korv {
namespace {

std::optional<long long> integer(const std::string& text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

// Q and R of "test NAME Q R", within int range.
std::optional<HexCoord> hexArgs(const std::vector<std::string>& args) {
  if (args.size() != 3) return std::nullopt;
  auto q = integer(args[1]), r = integer(args[2]);
  constexpr long long kMax = 1 << 20;
  if (!q || !r || std::llabs(*q) > kMax || std::llabs(*r) > kMax) return std::nullopt;
  return HexCoord{static_cast<int>(*q), static_cast<int>(*r)};
}

// test wallstock N: walls in hand.
std::string testWallStock(PlayScene& play, const std::vector<std::string>& args) {
  auto n = args.size() == 2 ? integer(args[1]) : std::nullopt;
  if (!n || *n < 0) return "usage: test wallstock N (N >= 0)";
  play.wallStock = *n;
  return "";
}

// test wall Q R: a fresh wall on hex (Q, R), where a wall may stand.
std::string testWall(PlayScene& play, const std::vector<std::string>& args) {
  auto h = hexArgs(args);
  if (!h) return "usage: test wall Q R";
  if (!canPlaceWallAt(play.walls, h->q, h->r))
    return "no wall can stand on hex " + args[1] + " " + args[2];
  play.walls.push_back({h->q, h->r, WALL.lifetimeMs});
  return "";
}

// test zipper Q R: a zipper on hex (Q, R), as a spawn puts it there.
std::string testZipper(PlayScene& play, const std::vector<std::string>& args) {
  auto h = hexArgs(args);
  if (!h) return "usage: test zipper Q R";
  play.spawnZipperAt(h->q, h->r);
  return "";
}

}  // namespace

void addWallZipperDump(StateDump& dump) {
  dump.add([](nlohmann::json& root) {
    const PlayScene* play = activePlayScene();
    if (!play) return;
    nlohmann::json& p = root["play"];
    nlohmann::json walls = nlohmann::json::array();
    for (const Wall& w : play->walls)
      walls.push_back({{"q", w.q}, {"r", w.r}, {"lifeMs", w.lifeMs}});
    p["walls"] = std::move(walls);
    p["wallsGranted"] = play->wallsGranted;
    p["wallStock"] = play->wallStock;
    nlohmann::json zippers = nlohmann::json::array();
    for (const Zipper& z : play->zippers)
      zippers.push_back({{"q", z.q}, {"r", z.r}, {"ageMs", z.ageMs}, {"playerOn", z.playerOn}});
    p["zippers"] = std::move(zippers);
    p["zipperSpawnMs"] = play->zipperSpawnMs;
    p["buffs"]["speedUntil"] = play->buffs.speedUntil;
    p["buffs"]["speedStacks"] = play->buffs.speedStacks;
  });
}

std::optional<std::string> runWallZipperTestCommand(PlayScene& play,
                                                    const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "wallstock") return testWallStock(play, args);
  if (args[0] == "wall") return testWall(play, args);
  if (args[0] == "zipper") return testZipper(play, args);
  return std::nullopt;
}

}  // namespace korv
