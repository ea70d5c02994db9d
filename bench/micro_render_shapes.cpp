// Renderer micro benchmarks: tessellating a circle and stroked outlines, and whole frames of
// the worst-case arena (hex grid, 500 haloed enemies with outlines, shots, bursts) at
// 1280x720, recorded and rasterised the way the game draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/render/render_queue.h"
#include "engine/render/shapes.h"

namespace korv {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Enemy {
  float x, y, ux, uy;
  int type;
};

// Indexed by Enemy::type, which makeEnemies keeps in 0..4.
const float kRadius[5] = {12, 11, 18, 13.2f, 22};
const Rgb kColor[5] = {0xFF3B6B, 0xFFD23F, 0x3BFF9D, 0xFF8A3B, 0xB04BFF};

// A seeded linear congruential generator, so each call yields the same 500 enemies. rnd takes the
// top 24 bits over 2^24, giving [0, 1), so positions lie in [24, 1256) × [24, 696) and each
// heading is the unit vector to the centre (640, 360); 1e-3 keeps len non-zero.
std::vector<Enemy> makeEnemies() {
  std::vector<Enemy> out;
  uint32_t s = 1;
  auto rnd = [&] {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1 << 24);
  };
  for (int i = 0; i < 500; ++i) {
    float x = 24 + rnd() * 1232, y = 24 + rnd() * 672;
    float dx = 640 - x, dy = 360 - y, len = std::sqrt(dx * dx + dy * dy) + 1e-3f;
    out.push_back({x, y, dx / len, dy / len, i % 5});
  }
  return out;
}

// Hex outlines are recorded as separate segments, so edges shared by neighbours are drawn twice.
void background(ShapeRecorder& g) {
  g.fillStyle(0x03050A, 1);
  g.fillRect(0, 0, 1280, 720);
  g.fillStyle(0x0A101C, 1);
  g.fillRect(24, 24, 1232, 672);
  g.lineStyle(1, 0x152038, 0.35f);
  const float s = 34, h = std::sqrt(3.0f) / 2;
  for (int q = 0; q <= 30; ++q) {
    for (int r = -30; r <= 30; ++r) {
      // Flat-topped axial layout with side 34: q=1, r=0 gives (51, 29.4) and is kept; q=0 gives
      // cx=0 and is skipped, like every centre outside the inner rectangle.
      float cx = 1.5f * q * s, cy = s * (h * q + 2 * h * r);
      if (cx < 24 || cx > 1256 || cy < 24 || cy > 696) continue;
      for (int j = 0; j < 6; ++j) {
        float a0 = j * kPi / 3, a1 = (j + 1) * kPi / 3;
        g.lineBetween({cx + s * std::cos(a0), cy + s * std::sin(a0)},
                      {cx + s * std::cos(a1), cy + s * std::sin(a1)});
      }
    }
  }
}

// Returned unclosed; callers stroke it with closed=true.
std::vector<Vec2> ngon(Vec2 p, float r, float rot, int n) {
  std::vector<Vec2> pts;
  for (int k = 0; k < n; ++k) {
    float a = rot + k * 2 * kPi / n;
    pts.push_back({p.x + r * std::cos(a), p.y + r * std::sin(a)});
  }
  return pts;
}

// i and ts only turn the polygon types; halo=false drops the disc of radius r+6.
void enemy(ShapeRecorder& g, const Enemy& e, int i, float ts, bool halo = true) {
  float r = kRadius[e.type];
  Rgb c = kColor[e.type];
  Vec2 p{e.x, e.y}, u{e.ux, e.uy}, n{-e.uy, e.ux};
  if (halo) {
    g.fillStyle(c, 0.18f);
    g.fillCircle(e.x, e.y, r + 6);
  }
  auto rot = [](Vec2 v, float a) {
    return Vec2{v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)};
  };
  switch (e.type) {
    case 0: {
      // The apex is r ahead along u, and the other corners sit at ±140° from u.
      Vec2 a = p + u * r, b = p + rot(u, 140 * kPi / 180) * r, d = p + rot(u, -140 * kPi / 180) * r;
      g.fillStyle(c, 1);
      g.fillTriangle(a, b, d);
      g.lineStyle(2, 0xFFFFFF, 0.3f);
      g.strokeTriangle(a, b, d);
      break;
    }
    case 1:
    case 3: {
      // Triangles f,l,k and f,k,q share the diagonal f–k; type 3 pulls k to 0.35r behind p, ahead
      // of l and q, making the quad concave at k.
      Vec2 f, l, k, q;
      if (e.type == 1) {
        f = p + u * r, k = p - u * r, l = p + n * (0.6f * r), q = p - n * (0.6f * r);
      } else {
        f = p + u * r, l = p + (u * -0.8f + n * 0.75f) * r, k = p - u * (0.35f * r);
        q = p + (u * -0.8f - n * 0.75f) * r;
      }
      g.fillStyle(c, 1);
      g.fillTriangle(f, l, k);
      g.fillTriangle(f, k, q);
      g.lineStyle(2, 0xFFFFFF, 0.3f);
      g.strokePoints(std::vector<Vec2>{f, l, k, q}, true);
      break;
    }
    default: {
      bool tank = e.type == 2;
      // Type 2 turns forward with ts and type 4 backward; 0.7·i staggers the phase across enemies.
      // Both get a translucent body with a coloured and then a white outline, and type 4 also gets
      // a solid inner hexagon of half the radius.
      float angle = tank ? 0.7f * i + 1.5f * ts + kPi / 4 : 0.7f * i - 0.9f * ts;
      std::vector<Vec2> body = ngon(p, r, angle, tank ? 4 : 6);
      g.fillStyle(c, 0.45f);
      g.fillPoints(body);
      g.lineStyle(2, c, 1);
      g.strokePoints(body, true);
      g.lineStyle(2, 0xFFFFFF, 0.3f);
      g.strokePoints(body, true);
      if (!tank) {
        g.fillStyle(c, 1);
        g.fillPoints(ngon(p, 0.5f * r, angle, 6));
      }
    }
  }
}

// Effects placed purely from ts: 40 shots, 20 bursts, then the ship at the centre.
void fx(ShapeRecorder& g, float ts) {
  for (int k = 0; k < 40; ++k) {
    // Shot k sits (12.6k + 560ts) mod 504 from the centre, so shots travel outward and wrap; at
    // ts=0, shot 10 is at 126.
    float dir = 2.5f * ts + k * 2 * kPi / 40, dist = std::fmod(k * 12.6f + ts * 560, 504);
    Vec2 u{std::cos(dir), std::sin(dir)}, p = Vec2{640, 360} + u * dist;
    g.fillStyle(0x34E8FF, 0.22f);
    g.fillCircle(p.x, p.y, 17);
    g.lineStyle(7, 0x34E8FF, 0.35f);
    g.lineBetween(p - u * 18, p + u * 4);
    g.lineStyle(4, 0x9FF6FF, 0.85f);
    g.lineBetween(p - u * 18, p + u * 4);
    g.lineStyle(2, 0xFFFFFF, 0.9f);
    g.lineBetween(p - u * 10, p + u * 2);
    g.fillStyle(0xE8FDFF, 1);
    g.fillCircle(p.x, p.y, 5);
    g.fillStyle(0xFFFFFF, 1);
    g.fillCircle(p.x, p.y, 2);
  }
  for (int k = 0; k < 20; ++k) {
    // k ages a burst: l, used as alpha, falls from 1 to 0.05 while rho grows from 6 to 57.3; k=10
    // gives l=0.5 and rho=33.
    float l = 1 - k / 20.0f, rho = 6 + 54 * (1 - l);
    Vec2 p{100.0f + 55 * k, 200.0f + 17 * (k % 7) * 10};
    g.lineStyle(2, kColor[k % 5], l);
    g.strokeCircle(p.x, p.y, rho);
    g.lineStyle(2, 0xFFFFFF, 0.5f * l);
    g.strokeCircle(p.x, p.y, 0.6f * rho);
    g.lineStyle(2, kColor[k % 5], l);
    for (int j = 0; j < 6; ++j) {
      float a = 0.3f * k + j * kPi / 3;
      Vec2 d{std::cos(a), std::sin(a)};
      g.lineBetween(p + d * (0.4f * rho), p + d * (1.2f * rho));
    }
  }
  float a = 2.5f * ts;
  Vec2 p{640, 360}, u{std::cos(a), std::sin(a)}, n{-u.y, u.x};
  // The largest hexagon comes first, so each smaller one is drawn over it.
  for (auto [r, col, al] : {std::tuple{40.0f, 0x34E8FFu, 0.08f},
                            {30.0f, 0x34E8FFu, 0.16f},
                            {20.0f, 0x0E3A4Au, 1.0f},
                            {10.0f, 0x9FF6FFu, 0.55f}}) {
    g.fillStyle(col, al);
    g.fillPoints(ngon(p, r, a, 6));
  }
  g.lineStyle(2, 0x34E8FF, 1);
  g.strokePoints(ngon(p, 20, a, 6), true);
  g.fillStyle(0xE8FDFF, 1);
  g.fillTriangle(p + u * 30, p + u * 16 + n * 6, p + u * 16 - n * 6);
}

// Arg is the radius; DoNotOptimize on the points keeps the tessellation from being discarded.
void BM_TessellateCircle(benchmark::State& state) {
  ShapeRecorder g;
  for (auto _ : state) {
    g.clear();
    g.fillCircle(100, 100, float(state.range(0)));
    benchmark::DoNotOptimize(g.tessellate(1).points.data());
  }
}
BENCHMARK(BM_TessellateCircle)->Arg(24)->Arg(200);

void BM_TessellateStrokes(benchmark::State& state) {
  ShapeRecorder g;
  std::vector<Vec2> hex = ngon({100, 100}, 22, 0.3f, 6);
  // The third point lies inside the triangle of the other three, making the outline concave.
  std::vector<Vec2> dasher = {{113, 100}, {89, 110}, {95, 100}, {89, 90}};
  for (auto _ : state) {
    g.clear();
    g.lineStyle(2, 0xFFFFFF, 0.3f);
    g.strokePoints(hex, true);     // convex: a two-contour ring
    g.strokePoints(dasher, true);  // concave: quads and joins
    g.lineBetween({0, 0}, {34, 20});
    benchmark::DoNotOptimize(g.tessellate(1).points.data());
  }
}
BENCHMARK(BM_TessellateStrokes);

// A stroked canvas-style path: an arc between two lines, as a rounded bracket.
void BM_TessellateStrokedPath(benchmark::State& state) {
  ShapeRecorder g;
  for (auto _ : state) {
    g.clear();
    g.lineStyle(3, 0xFFFFFF, 1);
    g.beginPath();
    g.moveTo(10, 10);
    g.lineTo(60, 10);
    // Centre (60, 40) and radius 30: the arc runs from (60, 10), where the first line ends, to
    // (60, 70), where the last line begins.
    g.arc(60, 40, 30, -kPi / 2, kPi / 2, false);
    g.lineTo(10, 70);
    g.strokePath();
    benchmark::DoNotOptimize(g.tessellate(1).points.data());
  }
}
BENCHMARK(BM_TessellateStrokedPath);

// Recording and tessellating a frame's worth of enemies (500, halos and outlines).
void BM_TessellateEnemies(benchmark::State& state) {
  ShapeRecorder g;
  std::vector<Enemy> list = makeEnemies();
  for (auto _ : state) {
    g.clear();
    for (int i = 0; i < int(list.size()); ++i) enemy(g, list[size_t(i)], i, 0.5f);
    benchmark::DoNotOptimize(g.tessellate(1).points.data());
  }
  // Items in the last iteration's recording; with ts fixed, the count is the same every iteration.
  state.counters["items"] = double(g.items().size());
}
BENCHMARK(BM_TessellateEnemies)->Unit(benchmark::kMicrosecond);

// Record + tessellate + rasterise the worst-case frame. Arg: worker threads (0 = all).
void BM_ArenaFrame(benchmark::State& state) {
  RenderQueue q;
  // Arg 1 pins one worker; 0 keeps the queue's own count, reported as "threads".
  if (state.range(0) > 0) q.setThreadCount(int(state.range(0)));
  ShapeRecorder bg, enemies, effects;
  background(bg);
  std::vector<Enemy> list = makeEnemies();
  Image target;
  float ts = 0;
  // Enemies move half a pixel per frame and ts advances by 1/60, so enemies and effects are
  // re-recorded each frame, while the background, recorded once, is only resubmitted.
  for (auto _ : state) {
    ts += 1 / 60.0f;
    for (Enemy& e : list) {
      e.x += e.ux * 0.5f;
      e.y += e.uy * 0.5f;
    }
    enemies.clear();
    for (int i = 0; i < int(list.size()); ++i) enemy(enemies, list[size_t(i)], i, ts);
    effects.clear();
    fx(effects, ts);
    q.begin(kWidth, kHeight, 0x000000);
    bg.submit(q, Affine{}, 1);
    enemies.submit(q, Affine{}, 1);
    effects.submit(q, Affine{}, 1);
    q.flush(target);
    benchmark::DoNotOptimize(target.pixels[0]);
  }
  state.counters["items"] = double(q.itemCount());
  state.counters["threads"] = q.threadCount();
}
// Real time, since flush may spread work over worker threads that the main thread's CPU clock
// would not count.
BENCHMARK(BM_ArenaFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the raster part of the same frame (everything recorded once).
void BM_ArenaRasterOnly(benchmark::State& state) {
  RenderQueue q;
  if (state.range(0) > 0) q.setThreadCount(int(state.range(0)));
  ShapeRecorder g;
  background(g);
  std::vector<Enemy> list = makeEnemies();
  // Recorded and submitted once at ts=0, so only flush is timed.
  for (int i = 0; i < int(list.size()); ++i) enemy(g, list[size_t(i)], i, 0);
  fx(g, 0);
  Image target;
  q.begin(kWidth, kHeight, 0x000000);
  g.submit(q, Affine{}, 1);
  for (auto _ : state) {
    q.flush(target);
    benchmark::DoNotOptimize(target.pixels[0]);
  }
}
BENCHMARK(BM_ArenaRasterOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The small polygons of 500 enemies (bodies and their outline rings, no halos) rasterised
// on one thread: the sparse cell path for tiny fills and rings.
void BM_EnemyPolygons(benchmark::State& state) {
  RenderQueue q;
  // One worker, so polygon cost is not split across threads.
  q.setThreadCount(1);
  ShapeRecorder g;
  std::vector<Enemy> list = makeEnemies();
  for (int i = 0; i < int(list.size()); ++i) enemy(g, list[size_t(i)], i, 0, false);
  Image target;
  q.begin(kWidth, kHeight, 0x000000);
  g.submit(q, Affine{}, 1);
  for (auto _ : state) {
    q.flush(target);
    benchmark::DoNotOptimize(target.pixels[0]);
  }
  state.counters["items"] = double(q.itemCount());
}
BENCHMARK(BM_EnemyPolygons)->Unit(benchmark::kMicrosecond);

// 500 translucent halos, one thread. Arg 1: analytic discs; 0: contours (a world that is
// not quite a similarity keeps the polygon path).
void BM_Halos(benchmark::State& state) {
  RenderQueue q;
  q.setThreadCount(1);
  ShapeRecorder g;
  std::vector<Enemy> list = makeEnemies();
  for (const Enemy& e : list) {
    g.fillStyle(kColor[e.type], 0.18f);
    g.fillCircle(e.x, e.y, kRadius[e.type] + 6);
  }
  // The y scale is off by 1e-5, which moves y=720 by only 0.0072 px, so both arguments draw
  // practically the same pixels.
  Affine world = state.range(0) ? Affine{} : Affine::scale(1, 1.00001f);
  Image target;
  q.begin(kWidth, kHeight, 0x000000);
  g.submit(q, world, 1);
  for (auto _ : state) {
    q.flush(target);
    benchmark::DoNotOptimize(target.pixels[0]);
  }
}
BENCHMARK(BM_Halos)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korv
