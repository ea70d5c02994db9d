// The simulator's bots: the stander turns in place and fires at whatever comes nearest; the
// kiter keeps its distance from the enemies and the walls, collects cores when it is safe,
// leads its shots and repairs when nothing is close.
#include "game/bots/bots.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/portable_math.h"
#include "engine/display/shapes.h"
#include "game/scenes/play_scene.h"
#include "game/utils/hex.h"

namespace korv {
namespace {

float length(Vec2 v) {
  return static_cast<float>(portableHypot(v.x, v.y));
}

// The enemy whose edge is nearest to the ship.
const BotView::Thing* nearest(const BotView& view) {
  const BotView::Thing* best = nullptr;
  float bestGap = 0;
  for (const auto& e : view.enemies) {
    const float gap = length(e.pos - view.ship) - e.radius;
    if (!best || gap < bestGap) best = &e, bestGap = gap;
  }
  return best;
}

class Stander : public Bot {
 public:
  BotControls decide(const BotView& view, double) override {
    BotControls c;
    if (const auto* e = nearest(view)) c.aim = portableAtan2(e->pos.y - view.ship.y, e->pos.x - view.ship.x);
    return c;
  }
};

class Kiter : public Bot {
 public:
  BotControls decide(const BotView& view, double deltaMs) override {
    BotControls c;
    c.move = flee(view);
    if (const auto* e = nearest(view)) c.aim = leadAngle(view, *e, deltaMs);
    remember(view);
    // Repair is an edge: press while hurt and alone, release the next frame.
    float closest = 1e9f;
    for (const auto& e : view.enemies) closest = std::min(closest, length(e.pos - view.ship));
    c.repair = view.hp < PLAYER.hp && closest > 220 && !repairHeld_;
    repairHeld_ = c.repair;
    // A wall behind it when something is closing in; the button is an edge too.
    c.wall = closest < 90 && !wallHeld_;
    wallHeld_ = c.wall;
    return c;
  }

 private:
  // Pushed away from every enemy (more from near ones) and from the walls, pulled to a core.
  Vec2 flee(const BotView& view) const {
    Vec2 push;
    for (const auto& e : view.enemies) {
      Vec2 d = view.ship - e.pos;
      const float dist = std::max(1.f, length(d) - e.radius);
      const float w = 1.f / (dist * dist);
      push = push + d * (w / std::max(1.f, length(d)));
    }
    const float margin = 140;
    const float left = view.ship.x, right = view.arenaWidth - view.ship.x;
    const float top = view.ship.y, bottom = view.arenaHeight - view.ship.y;
    auto wall = [margin](float gap) { return gap < margin ? 1.5f / std::max(1.f, gap * gap) : 0.f; };
    push.x += wall(left) - wall(right);
    push.y += wall(top) - wall(bottom);
    // A slight pull to the middle keeps it out of corners when little is near.
    Vec2 centre{view.arenaWidth / 2 - view.ship.x, view.arenaHeight / 2 - view.ship.y};
    push = push + centre * (0.02f / std::max(1.f, length(centre) * 300));
    if (const Vec2* core = nearestPickup(view)) {
      Vec2 d = *core - view.ship;
      push = push + d * (0.00012f / std::max(1.f, length(d)));
    }
    const float len = length(push);
    if (len < 1e-7f) return {};
    return push * (1.f / len);
  }

  const Vec2* nearestPickup(const BotView& view) const {
    const Vec2* best = nullptr;
    for (const Vec2& p : view.pickups) {
      // Only cores with no enemy closer to them than the ship is.
      const float mine = length(p - view.ship);
      bool safe = std::all_of(view.enemies.begin(), view.enemies.end(),
                              [&](const auto& e) { return length(e.pos - p) > mine; });
      if (safe && (!best || mine < length(*best - view.ship))) best = &p;
    }
    return best;
  }

  // Aims where the enemy will be when a shot gets there, from its motion since last frame.
  float leadAngle(const BotView& view, const BotView::Thing& e, double deltaMs) const {
    Vec2 v;
    auto it = last_.find(e.track);
    if (it != last_.end() && deltaMs > 0) v = (e.pos - it->second) * static_cast<float>(1000 / deltaMs);
    const float t = length(e.pos - view.ship) / PLAYER.projectileSpeed;
    const Vec2 at = e.pos + v * t;
    return portableAtan2(at.y - view.ship.y, at.x - view.ship.x);
  }

  void remember(const BotView& view) {
    last_.clear();
    for (const auto& e : view.enemies) last_[e.track] = e.pos;
  }

  std::unordered_map<uint64_t, Vec2> last_;
  bool repairHeld_ = false, wallHeld_ = false;
};

}  // namespace

std::unique_ptr<Bot> makeBot(const std::string& name) {
  if (name == "stander") return std::make_unique<Stander>();
  if (name == "kiter") return std::make_unique<Kiter>();
  return nullptr;
}

std::vector<std::string> botNames() {
  return {"stander", "kiter"};
}

BotView seeRun(const PlayScene& play) {
  BotView v;
  v.ship = play.shipPosition();
  v.hp = play.playerHp;
  v.arenaWidth = ARENA.width, v.arenaHeight = ARENA.height;
  for (const Enemy& e : play.enemies) v.enemies.push_back({e.id, {e.x, e.y}, e.radius, e.type});
  for (const Zipper& z : play.zippers) v.pickups.push_back(hexToPixel(z.q, z.r));
  for (const Wall& w : play.walls) v.walls.push_back(hexToPixel(w.q, w.r));
  // Cores join the view with their system.
  return v;
}

}  // namespace korv
