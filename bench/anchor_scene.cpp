// The anchor scene: a fixed worst-case frame at the enemy cap (500 haloed enemies, 40 shots,
// 20 bursts, the ship, a static hex grid) simulated deterministically and drawn through the
// engine's own Scene/Graphics API, headless or in an SDL window. Prints one JSON line with
// frame-time statistics and the simulation's check values.
//
//   anchor_scene [--window] [--size WxH] [--pixel-ratio R] [--threads N] [--screenshot FILE.png]
//                [--frames N] [--renderer cpu|gpu]
//
// --size sets the view in logical px (default 1280x720) and --pixel-ratio the device pixels per
// logical px (1 or 2). As in play, the arena is the view: the floor is inset 24 px from each
// edge and the hex grid covers it, while ships, enemies and shots keep their size in logical px.
// The simulation always runs on the 1280x720 floor and its positions map linearly onto the
// view's floor, so hits_total and checksum are the same at every size and ratio.
//
// cpu_ms is the median CPU time a frame costs the game: every thread of the process on the
// software path; on the GPU path the game thread's recording and submitting, without the
// time spent inside the GL driver (a GPU's driver work; under llvmpipe it is the rasteriser)
// and without the scene's own simulation step (sim_ms, reported beside it).
//
// --frames N runs N frames without warm-up (for profilers); the check values then differ.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/display/graphics.h"
#include "engine/platform/gpu_canvas.h"
#include "engine/platform/platform.h"
#include "engine/render/png.h"
#include "engine/scene/game.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"

namespace korv {
namespace {

constexpr int kWidth = 1280, kHeight = 720;  // the simulation's view
// Every step advances the simulation by this fixed amount, and run() passes the same value to
// game.tick. The check values therefore depend only on the step count, never on how long a frame
// took.
constexpr double kDT = 16.667;  // ms per step, whatever the real frame delta is
constexpr double kPiD = 3.14159265358979323846;
constexpr double kShipX = 640, kShipY = 360;
// The floor is the 1280x720 view inset 24 px on each side: 24 + 1232 = 1256 = kMaxX and 24 + 672 =
// 696 = kMaxY. Enemies and bursts are placed and respawned inside these bounds.
constexpr double kMinX = 24, kMinY = 24, kMaxX = 1256, kMaxY = 696, kFloorW = 1232, kFloorH = 672;
constexpr int kEnemies = 500, kShots = 40, kBursts = 20;

struct EnemyType {
  double r;
  Rgb color;
};
// Enemy i takes type i % 5. Its r is both the drawn radius and the base of the hit test, so a type
// 2 enemy (r 18) counts shots within 18 + 5 = 23 px.
constexpr EnemyType kTypes[5] = {
    {12, 0xFF3B6B}, {11, 0xFFD23F}, {18, 0x3BFF9D}, {13.2, 0xFF8A3B}, {22, 0xB04BFF}};

// mulberry32 with JavaScript's 32-bit integer semantics (|0, Math.imul, >>>).
struct Mulberry32 {
  uint32_t a;
  // Unsigned arithmetic wraps modulo 2^32, and the result is divided by 2^32, so each value lies
  // in [0, 1).
  double next() {
    a += 0x6D2B79F5u;
    uint32_t t = (a ^ (a >> 15)) * (1u | a);
    t = (t + (t ^ (t >> 7)) * (61u | t)) ^ t;
    return double(t ^ (t >> 14)) / 4294967296.0;
  }
};

struct Enemy {
  int type;
  double r, x, y, speed, ux, uy;
};
struct Shot {
  double age, x, y, vx, vy;
};
struct Burst {
  double life, x, y, spin;
  Rgb color;
};

// The deterministic simulation; doubles and the operation order of the reference.
struct Sim {
  // Seeded once and never reseeded by reset(). Every draw in reset() and step() comes from this
  // one stream in a fixed order, so moving or adding any next() call changes hits_total and
  // checksum.
  Mulberry32 rng{1};
  double t = 0;
  int64_t hitsTotal = 0;
  int steps = 0;
  std::vector<Enemy> enemies;
  std::vector<Shot> shots;
  std::vector<Burst> bursts;

  // In step() this runs after the respawn test, so the enemy is at least 20 px from the ship and
  // len is not zero there.
  static void aim(Enemy& e) {
    double dx = kShipX - e.x, dy = kShipY - e.y;
    double len = std::sqrt(dx * dx + dy * dy);
    e.ux = dx / len;
    e.uy = dy / len;
  }

  void reset() {
    t = 0;
    hitsTotal = 0;
    steps = 0;
    // assign() with {} zeroes every record before it is filled. Each enemy draws x, y and then
    // speed, in that order.
    enemies.assign(kEnemies, {});
    for (int i = 0; i < kEnemies; ++i) {
      Enemy& e = enemies[size_t(i)];
      e.type = i % 5;
      e.r = kTypes[e.type].r;
      e.x = kMinX + rng.next() * kFloorW;
      e.y = kMinY + rng.next() * kFloorH;
      e.speed = 48 + rng.next() * 77;
      aim(e);
    }
    shots.assign(kShots, {});
    for (int k = 0; k < kShots; ++k) {
      Shot& s = shots[size_t(k)];
      // Ages are staggered 0, 22.5, ... 877.5 ms, all under the 900 ms lifetime, so the 40 shots
      // start spread along their paths. Each is placed as if fired from the ship age ms ago at 560
      // px/s; for k = 39 that is 491.4 px out.
      s.age = k * 22.5;
      // Directions are spaced 2*pi/40 apart, one every 9 degrees around the ship.
      double dir = k * 2 * kPiD / 40;
      s.vx = 560 * std::cos(dir);
      s.vy = 560 * std::sin(dir);
      s.x = kShipX + s.vx * s.age / 1000;
      s.y = kShipY + s.vy * s.age / 1000;
    }
    bursts.assign(kBursts, {});
    for (int k = 0; k < kBursts; ++k) {
      Burst& b = bursts[size_t(k)];
      // Lives run 1, 0.95, ... 0.05, so the 20 bursts are out of phase and do not all respawn on
      // the same step.
      b.life = 1 - k / 20.0;
      b.x = kMinX + rng.next() * kFloorW;
      b.y = kMinY + rng.next() * kFloorH;
      b.color = kTypes[k % 5].color;
      b.spin = 0.3 * k;
    }
  }

  // The order is fixed: enemies move, shots move, hits are counted, bursts age. Hits are counted
  // against the positions after this step's movement.
  void step() {
    const double dt = kDT / 1000;
    t += kDT;
    ++steps;
    for (Enemy& e : enemies) {
      e.x += e.ux * e.speed * dt;
      e.y += e.uy * e.speed * dt;
      // An enemy within 20 px of the ship respawns on a random floor edge. It draws edge, v and
      // speed in that order, then keeps heading for the ship.
      if ((kShipX - e.x) * (kShipX - e.x) + (kShipY - e.y) * (kShipY - e.y) < 20 * 20) {
        // next() is below 1, so the floor of next()*4 is 0..3, picking the top, right, bottom or
        // left edge.
        int edge = int(std::floor(rng.next() * 4));
        double v = rng.next();
        e.speed = 48 + rng.next() * 77;
        switch (edge) {
          case 0:
            e.x = kMinX + v * kFloorW, e.y = kMinY;
            break;
          case 1:
            e.x = kMaxX, e.y = kMinY + v * kFloorH;
            break;
          case 2:
            e.x = kMinX + v * kFloorW, e.y = kMaxY;
            break;
          default:
            e.x = kMinX, e.y = kMinY + v * kFloorH;
            break;
        }
      }
      aim(e);
    }
    for (int k = 0; k < kShots; ++k) {
      Shot& s = shots[size_t(k)];
      s.age += kDT;
      // Shots live 900 ms, about 54 steps. At expiry a shot restarts at the ship, and its
      // direction is turned by 2.5 rad per second of simulated time plus its own 9 degree slot.
      if (s.age >= 900) {
        s.age = 0;
        double dir = 2.5 * t / 1000 + k * 2 * kPiD / 40;
        s.vx = 560 * std::cos(dir);
        s.vy = 560 * std::sin(dir);
        s.x = kShipX;
        s.y = kShipY;
      } else {
        s.x += s.vx * dt;
        s.y += s.vy * dt;
      }
    }
    // This checks all 40 x 500 = 20000 pairs each step. Nothing is removed on a hit, so a shot
    // that stays inside an enemy counts again on every step it overlaps.
    int64_t hits = 0;
    for (const Shot& s : shots) {
      for (const Enemy& e : enemies) {
        double dx = e.x - s.x, dy = e.y - s.y, rr = e.r + 5;
        if (dx * dx + dy * dy < rr * rr) ++hits;
      }
    }
    hitsTotal += hits;
    for (Burst& b : bursts) {
      // Each step takes 16.667 / 280, about 0.0595, off life, so a burst lasts about 17 steps.
      // Adding 1 instead of setting it to 1 keeps the overshoot, so phases do not drift.
      b.life -= kDT / 280;
      if (b.life <= 0) {
        b.life += 1;
        b.x = kMinX + rng.next() * kFloorW;
        b.y = kMinY + rng.next() * kFloorH;
      }
    }
  }

  // Rounding to 3 decimals keeps the printed %.3f value stable. Every enemy's position
  // contributes, with y weighted twice.
  double checksum() const {
    double sum = 0;
    for (const Enemy& e : enemies) sum += e.x + 2 * e.y;
    return std::round(sum * 1000) / 1000;
  }
};

struct P {
  double x, y;
};
// p + s * (ux, uy)
P along(P p, double s, double ux, double uy) {
  return {p.x + s * ux, p.y + s * uy};
}

// Where the simulation's floor lands on a view of w x h logical px (the floor inset 24 px).
struct ViewMap {
  double w = kWidth, h = kHeight;
  P at(double x, double y) const {
    // At the reference size the coordinates pass through untouched, so they see no rounding from
    // the scaling below. At 2560 wide, the ship's x of 640 maps to 24 + 616 * 2512 / 1232 = 1280,
    // still the centre.
    if (w == kWidth && h == kHeight) return {x, y};  // the reference's own coordinates
    return {kMinX + (x - kMinX) * (w - 2 * kMinX) / kFloorW,
            kMinY + (y - kMinY) * (h - 2 * kMinY) / kFloorH};
  }
};

double cpuMs(clockid_t clock);

class AnchorScene : public Scene {
 public:
  explicit AnchorScene(ViewMap view) : Scene("anchor"), view_(view) {}
  Sim sim;
  // run() zeroes this before each tick and reads it after, so it holds one frame's simulation
  // cost.
  double simCpuMs = 0;  // game thread CPU spent moving the scene, not drawing it

  void create() override {
    sim.reset();
    background_ = addGraphics();
    // The backdrop is drawn once here and never cleared, while the enemy and effect layers are
    // cleared and rebuilt on every update.
    background_->setCacheAsBitmap(true);  // static, as the game's arena backdrop
    enemies_ = addGraphics();
    fx_ = addGraphics();
    drawBackground(*background_, view_);
  }

  // The engine's time arguments are ignored: each call makes exactly one sim step, which run()
  // checks against the frame count. Only sim.step() is timed, not the drawing.
  void update(double, double) override {
    const double c0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    sim.step();
    simCpuMs += cpuMs(CLOCK_THREAD_CPUTIME_ID) - c0;
    enemies_->clear();
    for (int i = 0; i < kEnemies; ++i) drawEnemy(*enemies_, sim.enemies[size_t(i)], i);
    fx_->clear();
    drawFx(*fx_);
  }

 private:
  // The hex grid uses axial coordinates. The centre is (1.5*q*s, s*(sqrt3/2*q + sqrt3*r)), so q =
  // 1, r = 0 lies at (51, 29.4). A hex is drawn only if its centre lies on the floor; its edges
  // may still cross the border.
  static void drawBackground(Graphics& g, const ViewMap& v) {
    const double maxX = v.w - kMinX, maxY = v.h - kMinY;
    g.fillStyle(0x03050A, 1).fillRect(0, 0, float(v.w), float(v.h));
    g.fillStyle(0x0A101C, 1).fillRect(24, 24, float(v.w - 48), float(v.h - 48));
    g.lineStyle(1, 0x152038, 0.35f);
    const double s = 34;
    // q 0..30 and r -30..30 at 1280 x 720; wider ranges for bigger views.
    const int qMax = std::max(30, int(v.w / (1.5 * s)) + 1);
    const int rMin = -std::max(30, qMax), rMax = std::max(30, int(v.h / (std::sqrt(3.0) * s)) + 1);
    for (int q = 0; q <= qMax; ++q) {
      for (int r = rMin; r <= rMax; ++r) {
        double cx = 1.5 * q * s, cy = s * (std::sqrt(3.0) / 2 * q + std::sqrt(3.0) * r);
        if (cx < 24 || cx > maxX || cy < 24 || cy > maxY) continue;
        for (int j = 0; j < 6; ++j) {
          double a0 = j * kPiD / 3, a1 = (j + 1) * kPiD / 3;
          g.lineBetween(float(cx + s * std::cos(a0)), float(cy + s * std::sin(a0)),
                        float(cx + s * std::cos(a1)), float(cy + s * std::sin(a1)));
        }
      }
    }
  }

  // n corners at rot + k * 360/n degrees, radius r, into pts_.
  const std::vector<Vec2>& ngon(P p, double r, double rot, int n) {
    // The result is a reference into pts_, which the next ngon or quad call overwrites. Each
    // caller uses it before drawing the next shape, and strokePoints(pts_) relies on the polygon
    // just filled.
    pts_.clear();
    for (int k = 0; k < n; ++k) {
      double a = rot + k * 2 * kPiD / n;
      pts_.push_back({float(p.x + r * std::cos(a)), float(p.y + r * std::sin(a))});
    }
    return pts_;
  }
  const std::vector<Vec2>& quad(P a, P b, P c, P d) {
    pts_.assign({{float(a.x), float(a.y)},
                 {float(b.x), float(b.y)},
                 {float(c.x), float(c.y)},
                 {float(d.x), float(d.y)}});
    return pts_;
  }
  static void tri(Graphics& g, P a, P b, P c, bool stroke) {
    if (stroke) {
      g.strokeTriangle(float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y));
    } else {
      g.fillTriangle(float(a.x), float(a.y), float(b.x), float(b.y), float(c.x), float(c.y));
    }
  }

  void drawEnemy(Graphics& g, const Enemy& e, int i) {
    Rgb c = kTypes[e.type].color;
    // (nx, ny) is the heading turned 90 degrees; ts is simulated time in seconds and drives the
    // spin of the polygon types.
    double r = e.r, ux = e.ux, uy = e.uy, nx = -uy, ny = ux, ts = sim.t / 1000;
    P p = view_.at(e.x, e.y);
    g.fillStyle(c, 0.18f).fillCircle(float(p.x), float(p.y), float(r + 6));
    switch (e.type) {
      case 0: {
        // This turns the heading by deg. The corners at +140 and -140 degrees make the rear of the
        // triangle that points along the heading.
        auto rot = [&](double deg) {
          double a = deg * kPiD / 180, ca = std::cos(a), sa = std::sin(a);
          return along(p, r, ux * ca - uy * sa, ux * sa + uy * ca);
        };
        P a = along(p, r, ux, uy), b = rot(140), d = rot(-140);
        g.fillStyle(c, 1);
        tri(g, a, b, d, false);
        g.lineStyle(2, 0xFFFFFF, 0.3f);
        tri(g, a, b, d, true);
        break;
      }
      case 1: {
        // The diamond spans 2r along the heading and 1.2r across it, filled as two triangles and
        // outlined once as a quad.
        P f = along(p, r, ux, uy), k = along(p, -r, ux, uy), l = along(p, 0.6 * r, nx, ny),
          q = along(p, -0.6 * r, nx, ny);
        g.fillStyle(c, 1);
        tri(g, f, l, k, false);
        tri(g, f, k, q, false);
        g.lineStyle(2, 0xFFFFFF, 0.3f).strokePoints(quad(f, l, k, q), true);
        break;
      }
      case 3: {
        // The two wing tips sit behind and to either side, and n is a notch 0.35r behind the
        // centre. Together they form a dart filled as two triangles that meet at n.
        P tp = along(p, r, ux, uy), w1 = along(p, r, -0.8 * ux + 0.75 * nx, -0.8 * uy + 0.75 * ny),
          w2 = along(p, r, -0.8 * ux - 0.75 * nx, -0.8 * uy - 0.75 * ny),
          n = along(p, -0.35 * r, ux, uy);
        g.fillStyle(c, 1);
        tri(g, tp, w1, n, false);
        tri(g, tp, n, w2, false);
        g.lineStyle(2, 0xFFFFFF, 0.3f).strokePoints(quad(tp, w1, n, w2), true);
        break;
      }
      default: {
        bool tank = e.type == 2;
        // Adding 0.7*i puts enemies of the same type out of phase. Type 2 squares spin at +1.5
        // rad/s with a 45 degree offset; type 4 hexagons spin at -0.9 rad/s.
        double rot = tank ? 0.7 * i + 1.5 * ts + kPiD / 4 : 0.7 * i - 0.9 * ts;
        int sides = tank ? 4 : 6;
        g.fillStyle(c, 0.45f).fillPoints(ngon(p, r, rot, sides));
        g.lineStyle(2, c, 1).strokePoints(pts_, true);
        g.lineStyle(2, 0xFFFFFF, 0.3f).strokePoints(pts_, true);
        if (!tank) g.fillStyle(c, 1).fillPoints(ngon(p, 0.5 * r, rot, 6));
      }
    }
  }

  void drawFx(Graphics& g) {
    auto line = [&](P a, P b) { g.lineBetween(float(a.x), float(a.y), float(b.x), float(b.y)); };
    for (const Shot& s : sim.shots) {
      // Shot speed is always 560, so dividing by it gives the unit heading.
      double ux = s.vx / 560, uy = s.vy / 560;
      P p = view_.at(s.x, s.y);
      g.fillStyle(0x34E8FF, 0.22f).fillCircle(float(p.x), float(p.y), 17);
      g.lineStyle(7, 0x34E8FF, 0.35f);
      // The trail is drawn three times, from 18 px behind to 4 px ahead, in narrowing widths 7, 4
      // and 2, with a short white core last.
      line(along(p, -18, ux, uy), along(p, 4, ux, uy));
      g.lineStyle(4, 0x9FF6FF, 0.85f);
      line(along(p, -18, ux, uy), along(p, 4, ux, uy));
      g.lineStyle(2, 0xFFFFFF, 0.9f);
      line(along(p, -10, ux, uy), along(p, 2, ux, uy));
      g.fillStyle(0xE8FDFF, 1).fillCircle(float(p.x), float(p.y), 5);
      g.fillStyle(0xFFFFFF, 1).fillCircle(float(p.x), float(p.y), 2);
    }
    for (const Burst& b : sim.bursts) {
      // As life falls from 1 to 0 the ring grows from 6 to 60 px and fades. At life 0.5 the radius
      // is 33 px and the alpha is 0.5.
      double l = std::clamp(b.life, 0.0, 1.0), rho = 6 + 54 * (1 - l);
      P p = view_.at(b.x, b.y);
      g.lineStyle(2, b.color, float(l)).strokeCircle(float(p.x), float(p.y), float(rho));
      g.lineStyle(2, 0xFFFFFF, float(0.5 * l))
          .strokeCircle(float(p.x), float(p.y), float(0.6 * rho));
      g.lineStyle(2, b.color, float(l));
      for (int j = 0; j < 6; ++j) {
        double a = b.spin + j * kPiD / 3, ca = std::cos(a), sa = std::sin(a);
        line(along(p, 0.4 * rho, ca, sa), along(p, 1.2 * rho, ca, sa));
      }
    }
    // The ship turns at the same 2.5 rad/s used to aim refired shots. Its nose points along the
    // direction of shot slot k = 0.
    double a = 2.5 * sim.t / 1000, ux = std::cos(a), uy = std::sin(a), nx = -uy, ny = ux;
    P ship = view_.at(kShipX, kShipY);
    g.fillStyle(0x34E8FF, 0.08f).fillPoints(ngon(ship, 40, a, 6));
    g.fillStyle(0x34E8FF, 0.16f).fillPoints(ngon(ship, 30, a, 6));
    g.fillStyle(0x0E3A4A, 1).fillPoints(ngon(ship, 20, a, 6));
    g.fillStyle(0x9FF6FF, 0.55f).fillPoints(ngon(ship, 10, a, 6));
    g.lineStyle(2, 0x34E8FF, 1).strokePoints(ngon(ship, 20, a, 6), true);
    g.fillStyle(0xE8FDFF, 1);
    // The nose is a triangle with its tip 30 px ahead and its base 16 px ahead, 6 px to either
    // side.
    tri(g, along(ship, 30, ux, uy), along(along(ship, 16, ux, uy), 6, nx, ny),
        along(along(ship, 16, ux, uy), -6, nx, ny), false);
  }

  ViewMap view_;
  // These are set by create() from addGraphics() and stay null until then.
  Graphics *background_ = nullptr, *enemies_ = nullptr, *fx_ = nullptr;
  std::vector<Vec2> pts_;
};

// Both clocks report seconds and nanoseconds, and the sum is converted to milliseconds.
double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1000 + t.tv_nsec * 1e-6;
}

// The render pool's size: KORV_RENDER_THREADS, else one per hardware thread.
int renderThreads() {
  const char* env = std::getenv("KORV_RENDER_THREADS");
  // A missing, zero or non-numeric variable falls back to the hardware thread count. The clamp
  // turns a reported count of 0 into 1 and caps the value at 16.
  int n = env && std::atoi(env) > 0 ? std::atoi(env) : int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 16);
}

int run(int argc, char** argv) {
  bool window = false, gpu = false;
  std::string screenshot;
  // By default there are 120 unmeasured frames and then 600 measured ones.
  int warmup = 120, measured = 600;
  int width = kWidth, height = kHeight;
  float ratio = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--window") {
      window = true;
    } else if (a == "--threads" && i + 1 < argc) {
      setenv("KORV_RENDER_THREADS", argv[++i], 1);
    } else if (a == "--frames" && i + 1 < argc) {
      warmup = 0;
      // There must be at least 2 frames, so the median's index measured/2 - 1 is never negative.
      measured = std::max(2, std::atoi(argv[++i]));
    } else if (a == "--renderer" && i + 1 < argc && (argv[i + 1] == std::string("cpu") ||
                                                      argv[i + 1] == std::string("gpu"))) {
      gpu = argv[++i] == std::string("gpu");
    } else if (a == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (a == "--size" && i + 1 < argc &&
               std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width >= 320 &&
               height >= 240 && width <= 8192 && height <= 8192) {
    } else if (a == "--pixel-ratio" && i + 1 < argc &&
               (ratio = float(std::atof(argv[++i]))) >= 1 && ratio <= 4) {
    } else {
      std::fprintf(stderr,
                   "usage: anchor_scene [--window] [--size WxH] [--pixel-ratio 1|2] [--threads N] "
                   "[--screenshot FILE] [--frames N] [--renderer cpu|gpu]\n");
      return 2;
    }
  }
  std::unique_ptr<Platform> platform;
  if (window) {
    setenv("SDL_RENDER_VSYNC", "0", 1);  // no frame pacing: measure the frame, not the display
    WindowSettings ws;
    // The window is made in device px, so 1280x720 at ratio 2 opens 2560x1440.
    ws.width = int(std::lround(width * ratio)), ws.height = int(std::lround(height * ratio));
    ws.background = 0x000000;
    ws.renderer = gpu ? RendererChoice::Gpu : RendererChoice::Cpu;
    std::string error;
    platform = createSdlPlatform(ws, error);
    if (!platform) {
      std::fprintf(stderr, "anchor_scene: %s\n", error.c_str());
      return 1;
    }
  } else {
    platform = createHeadlessPlatform(int(std::lround(width * ratio)),
                                      int(std::lround(height * ratio)),
                                      gpu ? RendererChoice::Gpu : RendererChoice::Cpu);
  }
  // The wrapper divides the view back to logical px, so the game lays out at width x height
  // whatever the ratio.
  if (ratio != 1) platform = std::make_unique<bench::BenchPlatform>(std::move(platform), ratio);
  if (gpu && !platform->gpu()) {
    std::fprintf(stderr, "anchor_scene: no GPU path here\n");
    return 1;
  }
  auto audio = AudioEngine::createHeadless();
  FontLibrary fonts;
  Random random(1);
  GameConfig config;
  config.backgroundColor = 0x000000;
  Game game(config, *platform, *audio, fonts, random);
  auto* scene = static_cast<AnchorScene*>(game.scenes().add(std::make_unique<AnchorScene>(ViewMap{double(width), double(height)}), true));
  game.scenes().applyPending();

  std::vector<double> times, cpuTimes, simTimes;
  times.reserve(measured);
  cpuTimes.reserve(measured);
  // The software path counts every thread, including render workers. The GPU path counts only this
  // thread, minus driver and simulation time below.
  clockid_t cpuClock = gpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID;
  double startMs = 0, measuredStart = 0;
  for (int f = 0; f < warmup + measured; ++f) {
    if (f == warmup) measuredStart = bench::nowMs();
    double t0 = bench::nowMs(), c0 = cpuMs(cpuClock);
    scene->simCpuMs = 0;
    game.tick(kDT);
    double c1 = cpuMs(cpuClock);
    // On the software path the simulation stays inside cpu_ms and is also reported on its own as
    // sim_ms.
    if (gpu) c1 -= platform->gpu()->stats().driverMs + scene->simCpuMs;
    // The window's pixels exist once present() returns (the X11 surface update syncs).
    double t1 = bench::nowMs();
    // The start figure is taken once, after the first frame has been presented.
    if (f == 0) startMs = bench::msSinceProcessStart();
    if (f >= warmup)
      times.push_back(t1 - t0), cpuTimes.push_back(c1 - c0), simTimes.push_back(scene->simCpuMs);
  }
  double total = bench::nowMs() - measuredStart;
  // A different count means update() ran other than once per tick, and the check values would not
  // be comparable.
  if (scene->sim.steps != warmup + measured) {
    std::fprintf(stderr, "anchor_scene: %d steps instead of %d\n", scene->sim.steps,
                 warmup + measured);
    return 1;
  }
  if (!screenshot.empty() && !writePng(game.frame(), screenshot)) {
    std::fprintf(stderr, "anchor_scene: cannot write %s\n", screenshot.c_str());
    return 1;
  }
  std::string renderer = std::string(gpu ? "gpu" : "software") +
                         (window ? std::string("-sdl-window/") + SDL_GetCurrentVideoDriver()
                                 : std::string("-headless"));
  std::string note;
  if (gpu) {
    renderer += "/" + platform->gpu()->deviceName();
    const GpuFrameStats& st = platform->gpu()->stats();
    note = ",\"gpu_batches\":" + std::to_string(st.geometryCalls) +
           ",\"mesh_fills\":" + std::to_string(st.meshFills) +
           ",\"mask_fills\":" + std::to_string(st.maskFills) +
           ",\"mask_uploads\":" + std::to_string(st.maskUploads);
  }
  if (gpu && isSoftwareRasteriser(platform->gpu()->deviceName()))
    note += ",\"note\":\"a software GL rasteriser: the frame times are not a GPU's\"";
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::sort(cpuTimes.begin(), cpuTimes.end());
  std::sort(simTimes.begin(), simTimes.end());
  auto median = [&](const std::vector<double>& v) {
    // This averages the two middle entries; 600 frames averages indices 299 and 300.
    return (v[size_t(measured / 2 - 1)] + v[size_t(measured / 2)]) / 2;
  };
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "{\"frames\":%d,\"median_ms\":%.3f,\"p95_ms\":%.3f,\"max_ms\":%.3f,\"fps\":%.1f,"
      "\"start_ms\":%.1f,\"hits_total\":%lld,\"checksum\":%.3f,\"peak_rss_mb\":%.1f,"
      "\"renderer\":\"%s\",\"cpu_ms\":%.3f,\"sim_ms\":%.3f,\"size\":\"%dx%d\",\"pixel_ratio\":%g,"
      "\"device_px\":\"%dx%d\",\"threads\":%d,\"loadavg_1m\":%.2f%s}\n",
      measured, median(sorted),
      sorted[size_t(measured * 95 / 100 - 1)], sorted.back(), measured / (total / 1000), startMs,
      (long long)scene->sim.hitsTotal, scene->sim.checksum(), ru.ru_maxrss / 1024.0,
      renderer.c_str(), median(cpuTimes), median(simTimes), width, height, double(ratio),
      int(std::lround(width * ratio)), int(std::lround(height * ratio)), renderThreads(),
      bench::loadAverage(), note.c_str());
  return 0;
}

}  // namespace
}  // namespace korv

int main(int argc, char** argv) {
  return korv::run(argc, argv);
}
