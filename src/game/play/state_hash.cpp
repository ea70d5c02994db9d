// Which play-scene fields a replay checks, grouped under the names the dump uses.
#include "game/play/state_hash.h"

#include "engine/core/random.h"
#include "engine/physics/arcade.h"
#include "engine/display/shapes.h"
#include "game/play/power.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

// Adds the fields of one group; `play` is null when no run is on.
struct Group {
  // The group's name, also returned by playStateFields at the same index.
  const char* name;
  // A plain function pointer: the capture-free lambdas in the table convert to it, which lets the
  // table be constexpr.
  void (*hash)(StateHasher&, const PlayScene&);
};

// The order of this table fixes the index of each name and hash. Inserting or reordering groups
// shifts every later index.
constexpr Group kGroups[] = {
    {"elapsedMs", [](StateHasher& h, const PlayScene& p) { h.add(p.elapsedMs); }},
    {"state", [](StateHasher& h, const PlayScene& p) { h.add(p.isPaused).add(p.gameOver); }},
    {"arena", [](StateHasher& h, const PlayScene&) { h.add(ARENA.width).add(ARENA.height); }},
    {"player",
     [](StateHasher& h, const PlayScene& p) {
       // A missing sprite or body adds nothing, instead of adding zero coordinates.
       if (p.player) h.add(p.player->x).add(p.player->y);
       if (p.playerBody) h.add(p.playerBody->velocity.x).add(p.playerBody->velocity.y);
       h.add(p.playerTravel.x).add(p.playerTravel.y);
     }},
    {"playerHp", [](StateHasher& h, const PlayScene& p) { h.add(p.playerHp); }},
    {"timers",
     [](StateHasher& h, const PlayScene& p) {
       // repairWasHeld is hashed because it decides whether the next frame's repair press counts.
       h.add(p.invulnMs).add(p.gunDisableMs).add(p.repairCooldownMs).add(p.repairWasHeld);
     }},
    {"aim", [](StateHasher& h, const PlayScene& p) { h.add(p.aimAngle).add(p.isAiming); }},
    {"fireCooldownMs", [](StateHasher& h, const PlayScene& p) { h.add(p.fireCooldownMs); }},
    {"projectiles",
     [](StateHasher& h, const PlayScene& p) {
       // Each list's size is hashed first. This separates, for example, one projectile from two
       // whose first entry is the same.
       h.add(p.projectiles.size());
       for (const Projectile& s : p.projectiles) {
         h.add(s.x).add(s.y).add(s.vx).add(s.vy).add(s.life).add(s.radius).add(s.style);
         // Whether hitEnemies is set is hashed on its own, so an absent set and an empty set give
         // different hashes.
         h.add(s.ricochet).add(s.pierce).add(s.damage).add(s.hitEnemies.has_value());
         if (s.hitEnemies)
           for (uint64_t id : *s.hitEnemies) h.add(id);
       }
     }},
    {"enemies",
     [](StateHasher& h, const PlayScene& p) {
       // The next enemy id is hashed too, so a drift in id allocation shows up even when the
       // living enemies match.
       h.add(p.enemies.size()).add(p.nextEnemyId_);
       for (const Enemy& e : p.enemies) {
         h.add(e.id).add(e.type).add(e.x).add(e.y).add(e.radius).add(e.speed).add(e.hp);
         h.add(e.age).add(e.phase).add(e.spin).add(e.dashMs).add(e.dashCdMs);
       }
     }},
    {"spawnTimerMs", [](StateHasher& h, const PlayScene& p) { h.add(p.spawnTimerMs); }},
    {"score", [](StateHasher& h, const PlayScene& p) { h.add(p.score); }},
    {"combo",
     [](StateHasher& h, const PlayScene& p) { h.add(p.combo.multiplier).add(p.combo.timerMs); }},
    {"buffs",
     [](StateHasher& h, const PlayScene& p) {
       const Buffs& b = p.buffs;
       // Covers the speed buff's fields too, which the power dump's buffs section leaves out.
       h.add(b.ricochetUntil).add(b.firerateUntil).add(b.multishotUntil).add(b.speedUntil);
       h.add(b.speedStacks);
     }},
    {"cores",
     [](StateHasher& h, const PlayScene& p) {
       h.add(p.cores.size());
       for (const Core& c : p.cores) h.add(c.x).add(c.y).add(c.kind).add(c.spawnMs);
     }},
    {"surge",
     [](StateHasher& h, const PlayScene& p) {
       const Surge& s = p.surge;
       h.add(s.ready).add(s.killProgress).add(s.charging).add(s.holdMs).add(s.charge);
       h.add(s.radius).add(s.cooldownMs).add(s.activeMs).add(s.shieldWarnPlayed);
     }},
    {"walls",
     [](StateHasher& h, const PlayScene& p) {
       h.add(p.walls.size()).add(p.wallsGranted).add(p.wallStock).add(p.wallPlaceWasHeld);
       for (const Wall& w : p.walls) h.add(w.q).add(w.r).add(w.lifeMs);
     }},
    {"zippers",
     [](StateHasher& h, const PlayScene& p) {
       h.add(p.zippers.size()).add(p.zipperSpawnMs);
       for (const Zipper& z : p.zippers) h.add(z.q).add(z.r).add(z.ageMs).add(z.playerOn);
     }},
    {"pause", [](StateHasher& h, const PlayScene& p) { h.add(p.pauseFocus); }},
    {"results",
     [](StateHasher& h, const PlayScene& p) { h.add(p.resultsFocus).add(p._resultsLeaving); }},
};

}  // namespace

// The names come in table order, with "random" added last, matching hashPlayState's values index
// for index.
std::vector<std::string> playStateFields() {
  std::vector<std::string> names;
  for (const Group& g : kGroups) names.push_back(g.name);
  names.push_back("random");
  return names;
}

// Each group gets a fresh hasher. With no run, every group's value is that of an empty hasher, so
// the list keeps the same length.
StateHash hashPlayState(const PlayScene* play, const Random& random) {
  StateHash out;
  out.names = playStateFields();
  for (const Group& g : kGroups) {
    StateHasher h;
    if (play) g.hash(h, *play);
    out.values.push_back(h.value());
  }
  // The next number the run would draw stands for the generator's whole state.
  Random copy = random;
  // Drawing from a copy leaves the run's own generator unadvanced, so checking the state does not
  // change it.
  out.values.push_back(StateHasher().add(copy.nextU64()).value());
  return out;
}

}  // namespace korv
