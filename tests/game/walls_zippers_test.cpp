// Walls and zipper hexes: their pure rules, and both systems inside a running play scene on
// the headless platform (placing, blocking, lifetimes; spawning, taking, the speed boost).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/display/graphics.h"
#include "engine/physics/arcade.h"
#include "engine/scene/game.h"
#include "play_fixture.h"

using namespace korv;

namespace {

// One frame at 60 frames per second, about 16.667 ms, the step each frames() tick uses.
constexpr double kFrameMs = 1000.0 / 60;
// This is 0.92 of the 34 px hex size used throughout, 31.28 px; a circle of radius r is kept at
// least kReach + r from a wall's centre.
constexpr float kReach = 34 * 0.92f;  // px, a wall's blocking radius

// Only width and height are set; the rest of the table keeps its defaults.
ArenaTable arenaOf(float w, float h) {
  ArenaTable a;
  a.width = w;
  a.height = h;
  return a;
}

// Adds an axial offset to a hex; with the unit offsets below this gives a neighbour.
HexCoord plus(HexCoord h, HexCoord d) {
  return {h.q + d.q, h.r + d.r};
}

}  // namespace

// ---- pure rules ---------------------------------------------------------------------------

TEST(WallRules, GrantsLifeAndPlaceableHexes) {
  const double inf = std::numeric_limits<double>::infinity();
  // One wall per full 5000 points, rounded down: 14999.9 gives 2. Negative, NaN and infinite
  // scores give 0.
  const std::pair<double, long long> scores[] = {{-5000, 0}, {std::nan(""), 0}, {inf, 0},    {0, 0},
                                                 {4999, 0},  {5000, 1},         {14999.9, 2}};
  for (auto [score, walls] : scores) EXPECT_EQ(wallsForScore(score), walls) << score;

  // Life as a fraction of 90000 ms, clamped to 0..1: 45000 gives 0.5, 200000 gives 1, negative or
  // NaN gives 0.
  const std::pair<double, double> lives[] = {{90000, 1}, {45000, 0.5}, {0, 0},
                                             {-3, 0},    {200000, 1},  {std::nan(""), 0}};
  for (auto [life, fraction] : lives) EXPECT_DOUBLE_EQ(wallLifeFraction(life), fraction) << life;

  // Centres must keep 24 + 17 = 41 px from every edge of a 960 x 720 arena.
  const ArenaTable a = arenaOf(960, 720);
  // Centres: x = 51q, y = 29.44q + 58.89r.
  struct Case {
    int q, r;
    bool inside;
  } hexes[] = {
      {1, 0, false},    // y = 29.4
      {1, 1, true},     // (51, 88.3)
      {0, 2, false},    // x = 0
      {18, -3, true},   // x = 918 <= 919
      {19, -3, false},  // x = 969
      {8, -4, false},   // y = 0
      {2, 10, true},    // y = 647.8 <= 679
      {2, 11, false},   // y = 706.7
  };
  // With hex size 34 the limits are 41 <= x <= 919 and 41 <= y <= 679.
  for (auto c : hexes) EXPECT_EQ(hexInsideArena(c.q, c.r, 34, a), c.inside) << c.q << "," << c.r;

  // hexOccupied matches both coordinates, so the swapped pair (0, 8) is free.
  std::vector<Wall> walls{{8, 0}};
  EXPECT_TRUE(hexOccupied(walls, 8, 0));
  EXPECT_FALSE(hexOccupied(walls, 0, 8));
}

// The six neighbours come ordered from the one most directly behind the travel direction to the
// one most ahead.
TEST(WallRules, CandidatesRunFromStraightBehindTowardsTheFront) {
  const HexCoord h{6, 3};
  const Vec2 c = hexToPixel(h.q, h.r);
  struct Case {
    const char* what;
    Vec2 travel;
    std::vector<HexCoord> offsets;
  } cases[] = {
      // Upper-left and lower-left tie behind a ship flying right; upper-left comes first.
      {"right", {1, 0}, {{-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {1, -1}}},
      {"up", {0, -1}, {{0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}}},
      {"left", {-1, 0}, {{1, 0}, {1, -1}, {0, -1}, {0, 1}, {-1, 0}, {-1, 1}}},
      {"down-right", {0.7071f, 0.7071f}, {{-1, 0}, {0, -1}, {-1, 1}, {1, -1}, {0, 1}, {1, 0}}},
  };
  for (const Case& k : cases) {
    std::vector<HexCoord> want;
    for (HexCoord d : k.offsets) want.push_back(plus(h, d));
    // The ship sits 3 px right of and 2 px above the centre, still inside h, so the candidates are
    // h's neighbours.
    EXPECT_EQ(wallCandidateHexes(c.x + 3, c.y - 2, 34, k.travel), want) << k.what;
  }
  // A ship that never moved: its own hex only.
  EXPECT_EQ(wallCandidateHexes(c.x, c.y, 34, {0, 0}), std::vector<HexCoord>{h});
  // A travel vector this short counts as none.
  EXPECT_EQ(wallCandidateHexes(c.x, c.y, 34, {1e-7f, 0}), std::vector<HexCoord>{h});
  // A non-finite position or a zero hex size gives no candidate at all.
  EXPECT_TRUE(wallCandidateHexes(std::nanf(""), c.y, 34, {1, 0}).empty());
  EXPECT_TRUE(wallCandidateHexes(c.x, INFINITY, 34, {1, 0}).empty());
  EXPECT_TRUE(wallCandidateHexes(c.x, c.y, 0, {1, 0}).empty());
}

// A circle overlapping a wall disc is moved along the ray from the wall's centre until its
// distance is kReach plus its radius.
TEST(WallRules, CirclesArePushedToTheDiscEdge) {
  const std::vector<Wall> one{{8, 2}};
  const Vec2 c = hexToPixel(8, 2);
  auto dist = [&](Vec2 p) { return std::hypot(p.x - c.x, p.y - c.y); };

  // An enemy of radius 12 at 20 px lands at exactly 31.28 + 12, on the same ray.
  const Vec2 e = pushOutOfWalls(c.x + 12, c.y - 16, 12, one);
  EXPECT_NEAR(dist(e), kReach + 12, 1e-3);
  EXPECT_NEAR(std::atan2(e.y - c.y, e.x - c.x), std::atan2(-16, 12), 1e-5);

  // On the centre: out towards +x.
  const Vec2 s = pushOutOfWalls(c.x, c.y, 14, one);
  EXPECT_NEAR(s.x, c.x + kReach + 14, 1e-3);
  EXPECT_FLOAT_EQ(s.y, c.y);

  // Touching or clear: unchanged; no walls: unchanged.
  const Vec2 edge{c.x + kReach + 14, c.y};
  // Exactly touching counts as clear and the position comes back unchanged.
  EXPECT_EQ(pushOutOfWalls(edge.x, edge.y, 14, one).x, edge.x);
  EXPECT_EQ(pushOutOfWalls(c.x, c.y, 14, {}).x, c.x);

  // Between two neighbouring walls the circle ends clear of both.
  const std::vector<Wall> two{{8, 2}, {8, 3}};
  // mid is halfway between the two wall centres; the extra 2 px on x keeps the circle off that
  // exact point.
  const Vec2 mid = hexToPixel(8, 2) + (hexToPixel(8, 3) - hexToPixel(8, 2)) * 0.5f;
  const Vec2 out = pushOutOfWalls(mid.x + 2, mid.y, 12, two);
  for (const Wall& w : two) {
    const Vec2 wc = hexToPixel(w.q, w.r);
    // Both walls are checked, so a push out of one that ends inside the other fails here.
    EXPECT_GE(std::hypot(out.x - wc.x, out.y - wc.y), kReach + 12 - 1e-3);
  }
}

TEST(ZipperRules, DelaysHexesAndBoost) {
  // The delay is 5000 + 8000 * u ms, so u in [0, 1) spans 5000 to just under 13000; 0.5 gives
  // 9000.
  EXPECT_DOUBLE_EQ(nextZipperDelay(0), 5000);
  EXPECT_DOUBLE_EQ(nextZipperDelay(0.5), 9000);
  EXPECT_NEAR(nextZipperDelay(0.999999), 13000, 0.01);

  // Margin 24 + 28.9 = 52.9 px.
  const ArenaTable a = arenaOf(960, 720);
  // The zipper margin exceeds the wall margin of 41, so (1, 1) at x = 51 is outside here; the
  // right limit is 960 - 52.9 = 907.1.
  EXPECT_FALSE(zipperHexInside(1, 1, 34, a)) << "x = 51";
  EXPECT_TRUE(zipperHexInside(2, 0, 34, a)) << "(102, 58.9)";
  EXPECT_FALSE(zipperHexInside(18, -3, 34, a)) << "x = 918 > 907.1";

  // A small floor: every pick is inside, never taken or excluded; u walks the visit order.
  const ArenaTable small = arenaOf(320, 240);
  std::vector<HexCoord> all;
  // The rect is the 320 x 240 floor inset 24 px on each side (24 + 272 = 320 - 24), and all keeps
  // the order forEachHexInRect visits.
  forEachHexInRect({24, 24, 272, 192}, 34, [&](float, float, int q, int r) {
    if (zipperHexInside(q, r, 34, small)) all.push_back({q, r});
  });
  ASSERT_GE(all.size(), 4u);
  // u picks by position in the free hexes: 0 gives the first and 0.9999 the last.
  EXPECT_EQ(pickZipperHex({}, std::nullopt, 34, 0, small), all.front());
  EXPECT_EQ(pickZipperHex({}, std::nullopt, 34, 0.9999, small), all.back());
  const std::vector<HexCoord> taken{all[1], all[2]};
  // A hundred values of u all land on a hex that is inside, not taken and not the excluded one.
  for (double u = 0; u < 1; u += 0.01) {
    auto h = pickZipperHex(taken, all[0], 34, u, small);
    ASSERT_TRUE(h);
    EXPECT_TRUE(zipperHexInside(h->q, h->r, 34, small));
    EXPECT_NE(*h, all[0]);
    EXPECT_NE(*h, all[1]);
    EXPECT_NE(*h, all[2]);
  }
  EXPECT_FALSE(pickZipperHex(all, std::nullopt, 34, 0.5, small)) << "no free hex";

  // Stacks grow to 3; every zipper restarts the 20 s, it does not add up.
  Buffs b;
  // Stacks below zero count as zero, so one boost from -2 gives 1, and speedUntil becomes the
  // given time plus 20000.
  b.speedStacks = -2;
  b = stackSpeedBoost(b, 1000);
  EXPECT_EQ(b.speedStacks, 1);
  EXPECT_EQ(b.speedUntil, 21000);
  // Four more boosts at 5000 cap the stacks at 3 and set speedUntil to 5000 + 20000, not an added
  // total.
  for (int i = 0; i < 4; ++i) b = stackSpeedBoost(b, 5000);
  EXPECT_EQ(b.speedStacks, 3);
  EXPECT_EQ(b.speedUntil, 25000);

  // Each stack adds 0.28: 1 + 0.28 * 3 = 1.84; zero or negative stacks give 1.
  const std::pair<int, float> mults[] = {{-1, 1}, {0, 1}, {1, 1.28f}, {2, 1.56f}, {3, 1.84f}};
  for (auto [stacks, mult] : mults) EXPECT_FLOAT_EQ(speedMultForStacks(stacks), mult) << stacks;

  // Progress is the time left over 20000, clamped to 0..1: (15000 - 5000) / 20000 = 0.5, and 90000
  // left clamps to 1.
  const std::tuple<double, double, double> progress[] = {
      {20000, 0, 1}, {15000, 5000, 0.5}, {5000, 5000, 0}, {1000, 5000, 0}, {90000, 0, 1}};
  for (auto [until, now, p] : progress) EXPECT_DOUBLE_EQ(boostProgress(until, now), p) << until;
}

// ---- in a running play scene --------------------------------------------------------------

namespace {

struct Floor : test::PlayFixture {
  void SetUp() override {
    PlayFixture::SetUp();
    calm();
  }
  // No enemy spawns and no ambient zippers unless a test asks.
  void calm() {
    // 1e12 ms keeps the enemy spawn timer out of reach for any test's length.
    play->spawnTimerMs = 1e12;
    // When a test sets ambient, the zipper timer is left to the scene.
    if (!ambient) play->zipperSpawnMs = 1e12;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      game.tick(kFrameMs);
      // calm() runs after every tick too, so the timers stay out of reach whatever the frame did
      // to them.
      calm();
    }
  }
  void down(const char* code) { inject(InputEvent::keyDown(code)); }
  void up(const char* code) { inject(InputEvent::keyUp(code)); }
  // Puts the ship on the exact centre of the hex.
  void shipOn(HexCoord h) {
    const Vec2 p = hexToPixel(h.q, h.r);
    shipAt(p.x, p.y);
  }
  HexCoord shipHex() const { return pixelToHex(play->player->x, play->player->y); }
  float speed() const {
    return std::hypot(play->playerBody->velocity.x, play->playerBody->velocity.y);
  }
  // Speed 0 keeps the enemy where it is put; the 50 hp and the radius are what the checks below
  // rely on.
  Enemy& stillEnemy(float x, float y, float radius = 12) {
    Enemy& e = play->addEnemy(EnemyKind::Chaser, x, y, 0);
    e.radius = radius;
    e.speed = 0;
    e.hp = 50;
    return e;
  }
  bool ambient = false;
};

}  // namespace

// At 15000 points three walls are granted; wallsGranted counts grants, so a higher score within
// the same 5000 gives none again.
TEST_F(Floor, HeldSpaceOrYPlacesOneWallBehindTheShip) {
  EXPECT_EQ(play->wallGfx->depth(), 4);
  play->score = 15000;
  frames(1);
  EXPECT_EQ(play->wallStock, 3);
  EXPECT_EQ(play->wallsGranted, 3);
  play->score = 15100;
  frames(1);
  EXPECT_EQ(play->wallStock, 3) << "a grant is never given twice";

  shipOn({6, 3});
  down("KeyD");
  // Two frames of KeyD give the ship a rightward travel direction; its hex is read after it stops.
  frames(2);
  up("KeyD");
  frames(1);
  const HexCoord h = shipHex();
  down("Space");
  frames(90);
  ASSERT_EQ(play->walls.size(), 1u) << "holding places one wall";
  EXPECT_EQ(HexCoord(play->walls[0].q, play->walls[0].r), plus(h, {-1, 0})) << "upper-left";
  // The wall was placed in the first held frame and aged by the other 89: 90000 - 89 * 16.667,
  // about 88516.7 ms.
  EXPECT_NEAR(play->walls[0].lifeMs, 90000 - 89 * kFrameMs, 1e-6);
  EXPECT_EQ(play->wallStock, 2);
  up("Space");
  frames(1);

  // Button 3 on the pad at index 2 places a wall as Space does; upper-left is now taken, so
  // lower-left is used.
  inject(InputEvent::padConnected(2, "pad", 4));
  inject(InputEvent::padButton(2, 3, 1));
  frames(30);
  inject(InputEvent::padButton(2, 3, 0));
  frames(1);
  ASSERT_EQ(play->walls.size(), 2u);
  EXPECT_EQ(HexCoord(play->walls[1].q, play->walls[1].r), plus(h, {-1, 1})) << "lower-left next";
  EXPECT_EQ(play->wallStock, 1);
  EXPECT_GT(play->wallGfx->commandCount(), 0u);

  play->wallStock = 0;
  down("Space");
  frames(2);
  EXPECT_EQ(play->walls.size(), 2u) << "no stock, no wall";
}

// A ship that never moved gets its own hex; sitting exactly on the centre, it is pushed out along
// +x to kReach plus its radius 14.
TEST_F(Floor, AShipThatNeverMovedIsPushedOffItsOwnWall) {
  play->wallStock = 1;
  const HexCoord h = shipHex();
  const Vec2 c = hexToPixel(h.q, h.r);
  shipOn(h);
  play->tryPlaceWall();
  ASSERT_EQ(play->walls.size(), 1u);
  EXPECT_EQ(HexCoord(play->walls[0].q, play->walls[0].r), h);
  EXPECT_NEAR(play->player->x, c.x + kReach + 14, 1e-3) << "out towards +x";
  EXPECT_FLOAT_EQ(play->player->y, c.y);
  EXPECT_EQ(play->bursts.size(), 1u);
  EXPECT_EQ(play->bursts[0].color, WALL.stroke);
}

TEST_F(Floor, NearTheBorderTheNextBestHexIsUsedAndAFullRingRefuses) {
  // Flying left at the right border: both hexes behind lie outside.
  const HexCoord h{18, -3};
  // Flying left, the two hexes behind, (19, -3) and (19, -4), lie at x = 969, outside, so the
  // third candidate (18, -4) is used.
  play->playerTravel = {-1, 0};
  play->wallStock = 2;
  shipOn(h);
  play->tryPlaceWall();
  ASSERT_EQ(play->walls.size(), 1u);
  EXPECT_EQ(HexCoord(play->walls[0].q, play->walls[0].r), plus(h, {0, -1}));

  // The other inside neighbours taken: the press does nothing.
  for (HexCoord d : {HexCoord{0, 1}, HexCoord{-1, 0}, HexCoord{-1, 1}})
    play->walls.push_back({h.q + d.q, h.r + d.r});
  // With the three other inside neighbours filled, every candidate is taken or outside.
  shipOn(h);
  play->bursts.clear();
  play->tryPlaceWall();
  EXPECT_EQ(play->walls.size(), 4u);
  // A refused press keeps the stock and makes no burst.
  EXPECT_EQ(play->wallStock, 1);
  EXPECT_TRUE(play->bursts.empty());

  play->gameOver = true;
  // resize(1) frees the filled hexes, so only gameOver can refuse this press.
  play->walls.resize(1);
  play->tryPlaceWall();
  EXPECT_EQ(play->walls.size(), 1u) << "not after the run's end";
}

TEST_F(Floor, WallsBlockShipAndEnemiesButNotShots) {
  // A wall between the ship (left) and a still enemy (right); the ship fires right.
  play->walls.push_back({8, 2});
  const Vec2 w = hexToPixel(8, 2);
  shipAt(w.x - 120, w.y);
  // The id is copied at once and the enemy looked up by id later, instead of holding the returned
  // reference across frames.
  const uint64_t id = stillEnemy(w.x + 70, w.y).id;
  down("ArrowRight");
  frames(40);
  EXPECT_LT(play->enemies[*play->enemyIndex(id)].hp, 50) << "shots fly through the wall";
  up("ArrowRight");
  frames(60);
  play->enemies.clear();
  play->projectiles.clear();

  // A chaser heading for the ship through the wall, slightly off the line of centres.
  Enemy& chaser = play->addEnemy(EnemyKind::Chaser, w.x + 60, w.y + 6, 0);
  chaser.hp = 50;
  // Tracks the chaser's least distance from the wall centre over 120 frames, checked against
  // kReach plus radius 12.
  double closest = 1e9;
  for (int f = 0; f < 120; ++f) {
    frames(1);
    const Enemy& c = play->enemies.at(0);
    closest = std::min(closest, double(std::hypot(c.x - w.x, c.y - w.y)));
  }
  EXPECT_GE(closest, kReach + 12 - 1e-3) << "the chaser never enters the disc";
  EXPECT_LT(play->enemies.at(0).x, w.x) << "it slid round the disc";
  play->enemies.clear();

  // The ship flying into the wall stops at its edge.
  down("KeyD");
  // The ship starts left of the wall, so holding KeyD drives it in; it ends within 0.5 px of
  // kReach + 14 from the centre.
  frames(60);
  EXPECT_NEAR(std::hypot(play->player->x - w.x, play->player->y - w.y), kReach + 14, 0.5);
}

TEST_F(Floor, WallsAgeOnlyInFramesOfPlay) {
  // The third field gives this wall 990 ms of life.
  play->walls.push_back({8, 2, 990});
  play->isPaused = true;
  frames(30);
  EXPECT_DOUBLE_EQ(play->walls[0].lifeMs, 990);
  play->isPaused = false;
  // 59 frames take 983.3 ms, leaving about 6.7 ms; the 60th frame ends the wall.
  frames(59);
  ASSERT_EQ(play->walls.size(), 1u);
  frames(1);
  EXPECT_TRUE(play->walls.empty()) << "gone after 1000 ms of play";
  EXPECT_EQ(play->wallGfx->commandCount(), 0u);
}

// No zipper spawns before 40000 ms elapsed, and at most two sit on the arena.
TEST_F(Floor, NoZipperBeforeLevelThreeAndTwoAtMost) {
  for (double ms : {0.0, 20000.0, 39999.0}) {
    play->elapsedMs = ms;
    EXPECT_FALSE(play->trySpawnZipper()) << ms;
  }
  play->elapsedMs = 40000;
  ASSERT_TRUE(play->trySpawnZipper());
  ASSERT_TRUE(play->trySpawnZipper());
  EXPECT_FALSE(play->trySpawnZipper()) << "two on the arena";
  for (const Zipper& z : play->zippers) {
    // Only q and r are passed, so the function's default size and arena apply.
    EXPECT_TRUE(zipperHexInside(z.q, z.r));
    EXPECT_NE(HexCoord(z.q, z.r), shipHex()) << "never under the ship";
  }
  EXPECT_NE(HexCoord(play->zippers[0].q, play->zippers[0].r),
            HexCoord(play->zippers[1].q, play->zippers[1].r));

  // Taking one brings a replacement at once.
  play->activateZipper(0);
  EXPECT_EQ(play->zippers.size(), 2u);
  // Taking one zipper adds one stack.
  EXPECT_EQ(play->buffs.speedStacks, 1);
  play->activateZipper(7);  // no such zipper
  // An index past the end changes nothing.
  EXPECT_EQ(play->buffs.speedStacks, 1);
}

// Setting zipperSpawnMs to 1 makes the next frame attempt a spawn; afterwards the timer holds the
// next delay, 5000 to 13000 ms.
TEST_F(Floor, AmbientAttemptsComeEveryFiveToThirteenSecondsAndSucceedHalfTheTime) {
  ambient = true;
  play->elapsedMs = 40000;
  int attempts = 0, spawned = 0;
  for (int i = 0; i < 200; ++i) {
    // Clearing zippers each round keeps the two-zipper cap from refusing attempts.
    play->zippers.clear();
    play->zipperSpawnMs = 1;
    frames(1);
    EXPECT_GE(play->zipperSpawnMs, 5000);
    EXPECT_LE(play->zipperSpawnMs, 13000);
    ++attempts;
    spawned += !play->zippers.empty();
  }
  // Over 200 attempts a spawn rate between 35 % and 65 % is taken as about half.
  EXPECT_GT(spawned, attempts * 0.35);
  EXPECT_LT(spawned, attempts * 0.65);
}

// Base speed 220 times the multiplier: 1.28 gives 281.6, 1.56 gives 343.2, 1.84 gives 404.8; the
// fourth zipper keeps 3 stacks.
TEST_F(Floor, StacksSpeedUpTheShipAndRunOutTogether) {
  play->elapsedMs = 40000;
  down("KeyW");
  const float speeds[] = {281.6f, 343.2f, 404.8f, 404.8f};
  for (int i = 0; i < 4; ++i) {
    play->zippers.clear();
    play->spawnZipperAt(2, 2);
    const double now = play->elapsedMs;
    play->activateZipper(0);
    EXPECT_EQ(play->buffs.speedUntil, now + 20000) << i;
    frames(1);
    // Speed is read one frame after taking the zipper, once the body's velocity has followed.
    EXPECT_NEAR(speed(), speeds[i], 1e-3) << i;
  }
  EXPECT_TRUE(play->zipperBoostMaxed());
  EXPECT_TRUE(play->zippers.empty()) << "no replacement at 3 stacks";
  EXPECT_FALSE(play->trySpawnZipper());
  auto hud = play->zipperHudState();
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->stacks, 3);
  // One frame has passed since the 20000 ms restart: 1 - 16.667 / 20000.
  EXPECT_NEAR(hud->progress, 1 - kFrameMs / 20000, 1e-9);

  // The boost ends at once from 3 stacks.
  play->buffs.speedUntil = play->elapsedMs + 10;
  // Two frames pass the 10 ms left, and all three stacks drop together, back to 220.
  frames(2);
  EXPECT_EQ(play->buffs.speedStacks, 0);
  EXPECT_FLOAT_EQ(speed(), 220);
  EXPECT_FALSE(play->zipperHudState());
  EXPECT_FALSE(play->zipperBoostMaxed());
}

TEST_F(Floor, AZipperIsTakenOnlyByEnteringItsHexAfterThePopIn) {
  // Popped in under the ship: not taken until the ship leaves and comes back.
  const HexCoord h{8, 2};
  shipOn(h);
  play->spawnZipperAt(h.q, h.r);
  // A zipper made under the ship starts with playerOn set, so it is not taken where it appears.
  EXPECT_TRUE(play->zippers[0].playerOn);
  frames(30);
  ASSERT_EQ(play->zippers.size(), 1u);
  shipOn(plus(h, {0, 1}));
  frames(1);
  // One hex away clears playerOn; coming back onto the hex takes it.
  EXPECT_FALSE(play->zippers[0].playerOn);
  shipOn(h);
  frames(1);
  EXPECT_TRUE(play->zippers.empty());
  EXPECT_EQ(play->buffs.speedStacks, 1);
  ASSERT_FALSE(play->bursts.empty());
  EXPECT_EQ(play->bursts.back().color, ZIPPER.colorHot);

  // Entered during the pop-in and stayed: still there.
  shipOn(plus(h, {1, 0}));
  // The ship is next door at the pop-in, enters 5 frames later and stays 40 frames without taking
  // it.
  play->spawnZipperAt(h.q, h.r);
  frames(5);
  shipOn(h);
  frames(40);
  ASSERT_EQ(play->zippers.size(), 1u);
  EXPECT_TRUE(play->zippers[0].playerOn);

  // Expired silently at 16 s of age.
  play->zippers[0].ageMs = 15990;
  // 15990 + 16.667 passes 16000, so the zipper goes this frame with no stack added.
  frames(1);
  EXPECT_TRUE(play->zippers.empty());
  EXPECT_EQ(play->buffs.speedStacks, 1);
}

// Paused frames hold zipper age, spawn timer and elapsed time still; progress stays (60000 -
// 40000) / 20000 = 1.
TEST_F(Floor, PausedFramesChangeNothing) {
  play->elapsedMs = 40000;
  play->spawnZipperAt(2, 2);
  play->buffs = stackSpeedBoost(play->buffs, play->elapsedMs);
  ambient = true;
  play->zipperSpawnMs = 50;
  play->isPaused = true;
  frames(30);
  EXPECT_EQ(play->zippers[0].ageMs, 0);
  EXPECT_EQ(play->zipperSpawnMs, 50);
  EXPECT_EQ(play->elapsedMs, 40000);
  EXPECT_FALSE(play->trySpawnZipper()) << "no spawn while paused";
  EXPECT_EQ(play->zipperHudState()->progress, 1);
}
