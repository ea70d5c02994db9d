// Tests of the scene-owned motion systems: random source, tweens, clock, camera, physics.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/display/game_object.h"
#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/clock.h"
#include "engine/scene/tween.h"

namespace korv {
namespace {

struct Dot : GameObject {
  void render(RenderQueue&, const Affine&, float) override {}
};

// ---- Random ----

TEST(Random, KnownSequenceForSeed) {
  // xoshiro256** over splitmix64, computed independently.
  Random r0(0);
  EXPECT_EQ(r0.nextU64(), 0x99ec5f36cb75f2b4ull);
  EXPECT_EQ(r0.nextU64(), 0xbf6e1f784956452aull);
  EXPECT_EQ(r0.nextU64(), 0x1a5f849d4933e6e0ull);
  Random r42(42);
  EXPECT_DOUBLE_EQ(r42.next(), 0.08386297105988216);
  EXPECT_DOUBLE_EQ(r42.next(), 0.3789802506626686);
  EXPECT_DOUBLE_EQ(r42.next(), 0.6800434110281394);
  r42.seed(0);  // reseeding restarts the sequence
  EXPECT_EQ(r42.nextU64(), 0x99ec5f36cb75f2b4ull);
}

TEST(Random, RangesAndGlobalSeed) {
  Random r(7);
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    double v = r.next();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    double b = r.between(-3, 5);
    ASSERT_GE(b, -3.0);
    ASSERT_LT(b, 5.0);
    int k = r.intBetween(-2, 2);
    ASSERT_GE(k, -2);
    ASSERT_LE(k, 2);
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 5u);  // both ends reachable
  EXPECT_EQ(r.intBetween(4, 4), 4);

  seedGlobalRandom(99);
  double a = globalRandom().next();
  seedGlobalRandom(99);
  EXPECT_EQ(globalRandom().next(), a);
}

// ---- Tweens ----

TEST(Tween, EaseCurves) {
  struct Case {
    Ease ease;
    double t, want;
  } cases[] = {
      {Ease::Linear, 0.25, 0.25},
      {Ease::CubicEaseIn, 0.5, 0.125},
      {Ease::CubicEaseIn, 1, 1},
      {Ease::CubicEaseOut, 0.5, 0.875},
      {Ease::CubicEaseOut, 0.25, 1 - 0.75 * 0.75 * 0.75},
      {Ease::CubicEaseOut, 0, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(applyEase(c.ease, c.t), c.want) << c.t;
}

// Steps a tween in fixed frames and checks the value at given times.
void expectTimeline(TweenConfig config, float GameObject::*field, double frameMs,
                    const std::vector<std::pair<double, float>>& table, int wantCompletes) {
  Dot dot;
  dot.x = 0, dot.alpha = 1;
  config.target = &dot;
  int completes = 0;
  config.onComplete = [&] { ++completes; };
  TweenManager tm;
  tm.add(std::move(config));
  double t = 0;
  for (const auto& [at, want] : table) {
    while (t < at - 1e-9) {
      tm.update(frameMs);
      t += frameMs;
    }
    EXPECT_NEAR(dot.*field, want, 1e-4) << "at " << at << " ms";
  }
  EXPECT_EQ(completes, wantCompletes);
}

TEST(Tween, YoyoRepeatTimeline) {
  TweenConfig c;
  c.x = 100;
  c.durationMs = 100;
  c.yoyo = true;
  c.repeat = 1;
  // Two forward-and-back cycles, 400 ms; then it completes back at the start.
  expectTimeline(
      c, &GameObject::x, 25,
      {{25, 25}, {100, 100}, {150, 50}, {200, 0}, {250, 50}, {375, 25}, {400, 0}, {500, 0}}, 1);
}

TEST(Tween, DelayEaseAndStartValueReadAfterDelay) {
  TweenConfig c;
  c.alpha = 0;
  c.durationMs = 200;
  c.delayMs = 100;
  c.ease = Ease::CubicEaseIn;
  Dot dot;
  int completes = 0;
  c.target = &dot;
  c.onComplete = [&] {
    ++completes;
    EXPECT_EQ(dot.alpha, 0.0f);  // final value set before the callback
  };
  TweenManager tm;
  tm.add(c);
  tm.update(50);
  dot.alpha = 0.8f;  // changed during the delay: the tween starts from here
  tm.update(50);     // t = 0 of the tween
  EXPECT_FLOAT_EQ(dot.alpha, 0.8f);
  tm.update(100);  // halfway: eased 0.125
  EXPECT_NEAR(dot.alpha, 0.8f * (1 - 0.125f), 1e-5);
  tm.update(1000);  // a long frame ends it exactly
  EXPECT_EQ(completes, 1);
  tm.update(16);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(tm.activeCount(), 0u);
}

TEST(Tween, ScaleAndRepeatPlainRestartsFromStart) {
  TweenConfig c;
  c.scale = 2;
  c.durationMs = 100;
  c.repeat = 2;
  expectTimeline(c, &GameObject::scaleY, 50,
                 {{50, 1.5f}, {150, 1.5f}, {250, 1.5f}, {300, 2}, {350, 2}}, 1);
}

TEST(Tween, RepeatForeverKeepsGoing) {
  Dot dot;
  TweenManager tm;
  int completes = 0;
  tm.add({.target = &dot,
          .y = 10,
          .durationMs = 100,
          .ease = Ease::Linear,
          .yoyo = true,
          .repeat = -1,
          .onComplete = [&] { ++completes; }});
  for (int i = 0; i < 1000; ++i) tm.update(16);
  EXPECT_EQ(tm.activeCount(), 1u);
  EXPECT_EQ(completes, 0);
  tm.update(80);  // 16080 ms: 80 ms into a forward leg
  EXPECT_NEAR(dot.y, 8, 1e-3);
}

TEST(Tween, KillTweensOfAndDestroyedTarget) {
  Dot a, b;
  TweenManager tm;
  int completes = 0;
  auto done = [&] { ++completes; };
  tm.add({.target = &a, .x = 100, .durationMs = 100, .onComplete = done});
  tm.add({.target = &a, .alpha = 0, .durationMs = 100, .onComplete = done});
  tm.add({.target = &b, .x = 100, .durationMs = 100, .onComplete = done});
  tm.update(50);
  EXPECT_FLOAT_EQ(a.x, 50);
  tm.killTweensOf(&a);
  EXPECT_EQ(tm.activeCount(), 1u);
  b.active = false;  // destroyed mid-tween: dropped, never written again
  b.x = -1;
  tm.update(100);
  EXPECT_FLOAT_EQ(a.x, 50);
  EXPECT_FLOAT_EQ(b.x, -1);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(tm.activeCount(), 0u);
}

TEST(Tween, CallbacksAddAndKillSafely) {
  Dot dot;
  TweenManager tm;
  std::vector<std::string> log;
  // The first tween's completion chains a second one and kills a third.
  tm.add({.target = &dot, .x = 10, .durationMs = 100, .onComplete = [&] {
            log.push_back("first");
            tm.add({.target = &dot, .x = 0, .durationMs = 100, .onComplete = [&] {
                      log.push_back("second");
                    }});
            tm.killTweensOf(&dot);  // kills the third (running) and the new second
            tm.add({.target = &dot, .y = 5, .durationMs = 50, .onComplete = [&] {
                      log.push_back("fourth");
                      tm.killAll();
                    }});
          }});
  TweenId third = tm.add({.target = &dot, .alpha = 0, .durationMs = 1000}).id();
  tm.update(100);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_FALSE(tm.isActive(third));
  tm.stop(third);  // already gone: ignored
  EXPECT_EQ(tm.activeCount(), 1u);
  EXPECT_FLOAT_EQ(dot.y, 0);  // the new tween did not advance in the update that added it
  tm.update(50);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "fourth"}));
  EXPECT_EQ(tm.activeCount(), 0u);
}

TEST(Tween, Counter) {
  TweenManager tm;
  std::vector<double> seen;
  bool done = false;
  tm.addCounter(
      10, 20, 100, Ease::CubicEaseOut, [&](double v) { seen.push_back(v); }, [&] { done = true; });
  tm.update(50);
  tm.update(60);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[0], 10 + 10 * 0.875);
  EXPECT_DOUBLE_EQ(seen[1], 20);
  EXPECT_TRUE(done);
}

// ---- Clock ----

TEST(Clock, FiresInDueOrderOnSceneTime) {
  Clock clock;
  std::vector<std::string> log;
  clock.delayedCall(50, [&] { log.push_back("b50"); });
  clock.delayedCall(20, [&] { log.push_back("a20"); });
  clock.delayedCall(50, [&] { log.push_back("c50"); });  // same time: made later, fires later
  TimerHandle gone = clock.delayedCall(30, [&] { log.push_back("removed"); });
  clock.remove(gone);
  clock.remove(gone);  // twice is harmless
  clock.update(19.9);
  EXPECT_TRUE(log.empty());
  clock.setPaused(true);
  clock.update(1000);
  EXPECT_TRUE(log.empty());
  EXPECT_DOUBLE_EQ(clock.now(), 19.9);
  clock.setPaused(false);
  clock.update(100);  // one long frame fires all three, in due order
  EXPECT_EQ(log, (std::vector<std::string>{"a20", "b50", "c50"}));
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(Clock, CallbacksScheduleAndRemoveTimers) {
  Clock clock;
  std::vector<std::string> log;
  TimerHandle later = 0;
  clock.delayedCall(10, [&] {
    log.push_back("first");
    clock.delayedCall(0, [&] { log.push_back("chained"); });  // waits for the next update
    clock.remove(later);
  });
  later = clock.delayedCall(15, [&] { log.push_back("later"); });
  clock.update(20);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  clock.update(1);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "chained"}));
  clock.delayedCall(5, [&] { log.push_back("cleared"); });
  clock.clear();
  clock.update(10);
  EXPECT_EQ(log.size(), 2u);
}

// ---- Camera ----

TEST(Camera, BoundsClampAndCentre) {
  Camera cam;
  cam.setSize(100, 50);
  cam.setBounds(0, 0, 400, 300);
  struct Case {
    float cx, cy, wantX, wantY;
  } cases[] = {
      {200, 150, 150, 125},  // free inside
      {0, 0, 0, 0},          // clamped at top-left
      {1000, 1000, 300, 250},
  };
  for (const auto& c : cases) {
    cam.centerOn(c.cx, c.cy);
    EXPECT_FLOAT_EQ(cam.scrollX(), c.wantX);
    EXPECT_FLOAT_EQ(cam.scrollY(), c.wantY);
  }
  // Bounds smaller than the view on x: centred there; equal on y: pinned.
  cam.setBounds(10, 20, 60, 50);
  cam.centerOn(500, 500);
  EXPECT_FLOAT_EQ(cam.scrollX(), -10);
  EXPECT_FLOAT_EQ(cam.scrollY(), 20);
  Vec2 p = cam.viewTransform(1, 1).apply({10, 20});
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.y, 0);
  Vec2 fixed = cam.viewTransform(0, 0).apply({10, 20});
  EXPECT_FLOAT_EQ(fixed.x, 10);
}

TEST(Camera, ShakeRangeEndAndNoRestart) {
  Camera cam;
  cam.setSize(800, 600);
  Random rng(3);
  cam.shake(120, 0.01f);
  bool movedX = false;
  double t = 0;
  for (; t < 110; t += 10) {
    cam.update(10, rng);
    Vec2 o = cam.shakeOffset();
    ASSERT_LE(std::fabs(o.x), 8);
    ASSERT_LE(std::fabs(o.y), 6);
    ASSERT_EQ(o.x, std::round(o.x));
    movedX |= o.x != 0;
    Vec2 p = cam.viewTransform(0, 0).apply({0, 0});  // view-fixed objects shake too
    ASSERT_EQ(p.x, o.x);
  }
  EXPECT_TRUE(movedX);
  cam.shake(5000, 0.5f);  // ignored: a shake is running
  cam.update(10, rng);    // 120 ms: over
  EXPECT_FALSE(cam.isShaking());
  EXPECT_EQ(cam.shakeOffset().x, 0);
  EXPECT_EQ(cam.shakeOffset().y, 0);
  cam.shake(100, 0.01f);
  cam.shake(100, 0.5f, true);  // forced: replaces
  bool big = false;
  for (int i = 0; i < 5; ++i) {
    cam.update(10, rng);
    big |= std::fabs(cam.shakeOffset().x) > 8;
  }
  EXPECT_TRUE(big);
}

// ---- Arcade physics ----

TEST(Arcade, StepMovesAndBoundsClamp) {
  ArcadeWorld world;
  world.setBounds(0, 0, 200, 100);
  Dot ship;
  ship.setPosition(100, 50).setScale(0.875f);  // 32 px image shown at 28 px
  ArcadeBody* body = world.createBody(&ship, 32, 32);
  body->setCircle(16);
  body->setCollideWorldBounds(true);
  EXPECT_FLOAT_EQ(body->halfExtents().x, 14);

  body->setVelocity(100, -50);
  world.step(500);
  EXPECT_FLOAT_EQ(ship.x, 150);
  EXPECT_FLOAT_EQ(ship.y, 25);
  EXPECT_FALSE(body->blockedRight || body->blockedUp);

  world.step(1000);  // would reach (250, -25): stopped at the edges, radius 14 inside
  EXPECT_FLOAT_EQ(ship.x, 186);
  EXPECT_FLOAT_EQ(ship.y, 14);
  EXPECT_TRUE(body->blockedRight);
  EXPECT_TRUE(body->blockedUp);
  EXPECT_FALSE(body->blockedLeft || body->blockedDown);
  EXPECT_EQ(body->velocity.x, 0);
  EXPECT_EQ(body->velocity.y, 0);

  // Moving away from a wall keeps its speed; pause freezes, resume continues.
  body->setVelocity(-20, 0);
  world.pause();
  world.step(1000);
  EXPECT_FLOAT_EQ(ship.x, 186);
  world.resume();
  world.step(1000);
  EXPECT_FLOAT_EQ(ship.x, 166);
  EXPECT_EQ(body->velocity.x, -20);

  // Bounds shrinking under a resting body push it back inside.
  world.setBounds(0, 0, 120, 100);
  body->setVelocity(0, 0);
  world.step(16);
  EXPECT_FLOAT_EQ(ship.x, 106);
}

TEST(Arcade, CircleOffsetDisabledAndDestroyed) {
  ArcadeWorld world;
  world.setBounds(0, 0, 100, 100);
  Dot img, gone;
  img.setPosition(50, 50);
  ArcadeBody* body = world.createBody(&img, 40, 20);
  body->setCircle(5, 0, 0);  // circle in the image's top-left corner
  Vec2 c = body->center();
  EXPECT_FLOAT_EQ(c.x, 50 - 20 + 5);
  EXPECT_FLOAT_EQ(c.y, 50 - 10 + 5);
  body->setCollideWorldBounds(true);
  body->setVelocity(-100, 0);
  world.step(1000);  // the circle's left edge stops at 0: object x = 0 + 5 + 15
  EXPECT_FLOAT_EQ(img.x, 20);
  EXPECT_TRUE(body->blockedLeft);

  body->enable = false;
  body->setVelocity(10, 0);
  world.step(1000);
  EXPECT_FLOAT_EQ(img.x, 20);

  ArcadeBody* other = world.createBody(&gone);
  other->setVelocity(10, 10);
  gone.active = false;  // destroyed objects are not moved
  world.step(1000);
  EXPECT_FLOAT_EQ(gone.x, 0);
  world.destroyBodiesOf(&gone);
  world.destroyBody(body);
  EXPECT_EQ(world.bodyCount(), 0u);
}

}  // namespace
}  // namespace korv
