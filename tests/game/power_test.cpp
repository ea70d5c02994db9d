// Cores, buffs, the surge shield and the HUD inside a running play scene on the headless
// platform, plus their pure timing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "game/play/test_commands.h"
#include "game/render/hud.h"
#include "game/render/pickups.h"
#include "play_fixture.h"

using namespace korv;

namespace {

// One 60 Hz frame, about 16.67 ms. The scene tests count frames of this length, so 66 frames is
// about 1.1 s of run time.
constexpr double kFrameMs = 1000.0 / 60;

// A play scene with its enemy spawner held off, so the only enemies are the ones a test places.
struct Power : test::PlayFixture {
  void SetUp() override {
    PlayFixture::SetUp();
    calm();
  }
  // Pushes the spawn timer far beyond any test's length. frames() applies it again after every
  // tick, so the timer stays far off whatever a tick does to it.
  void calm() { play->spawnTimerMs = 1e12; }
  // Runs n ticks of kFrameMs each, keeping the spawner calm between them.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      game.tick(kFrameMs);
      calm();
    }
  }
  // buffUntil returns a reference to the end time for one kind. Each kind then ends ms after the
  // current run time, whatever it was before.
  void allBuffs(double ms) {
    for (CoreKind k : CORE_KINDS) buffUntil(play->buffs, k) = play->elapsedMs + ms;
  }
  // A still enemy; its kill goes through killEnemy like any other.
  Enemy& addEnemy(float x, float y, float radius = 10, int hp = 1) {
    // Speed 0 keeps the enemy where it was placed. The radius and hp fields let the shield tests
    // set exact contact distances and a toughness.
    Enemy& e = play->addEnemy(EnemyKind::Chaser, x, y, 0);
    e.radius = radius;
    e.hp = hp;
    e.speed = 0;
    return e;
  }
  // Passes size() - 1 as the index, the slot the tests treat as the newest enemy's. Used only to
  // count kills for the combo and the surge.
  void killOne() {
    Enemy& e = addEnemy(10, 10);
    play->killEnemy(e, play->enemies.size() - 1);
  }
};

// The expected values imply an 8000 ms duration. An end at or before now (500 or 1000 against
// 1000) restarts from now, giving 9000. A running end of 4000 gains a full duration, giving 12000.
TEST(BuffRules, ExtendProgressAndBars) {
  struct Case {
    double until, now, want;
  };
  // Spent buffs start afresh; running ones gain a whole duration; NaN counts as 0.
  for (Case c : {Case{0, 1000, 9000}, Case{500, 1000, 9000}, Case{4000, 1000, 12000},
                 Case{NAN, 1000, 9000}, Case{1000, 1000, 9000}})
    EXPECT_DOUBLE_EQ(extendBuffUntil(c.until, c.now), c.want) << c.until;
  // Three extensions in a row: 0 becomes 8000, then 16000, then 24000. Each call adds a whole
  // duration, because the previous end is still in the future.
  EXPECT_DOUBLE_EQ(extendBuffUntil(extendBuffUntil(extendBuffUntil(0, 0), 300), 600), 24000);

  // Progress is the time left over 8000, capped at 1. 8000 or 20000 ms left both give 1, 4000 ms
  // gives 0.5, and an end at or before now gives 0.
  for (Case c : {Case{9000, 1000, 1}, Case{20000, 1000, 1}, Case{5000, 1000, 0.5},
                 Case{1000, 1000, 0}, Case{500, 1000, 0}})
    EXPECT_DOUBLE_EQ(buffProgress(c.until, c.now), c.want) << c.until;
  // With 0 as the third argument the progress is 0, even with 4000 ms left.
  EXPECT_EQ(buffProgress(5000, 1000, 0), 0);

  // Firerate ends exactly at the query time and gets no bar. Ricochet has 8000 ms left, giving
  // progress 1. Multishot has 2000 ms left, giving 0.25. The expected order puts Ricochet first.
  Buffs b;
  b.multishotUntil = 3000;
  b.ricochetUntil = 9000;
  b.firerateUntil = 1000;  // ends exactly now
  auto bars = activeBuffBars(b, 1000);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].kind, CoreKind::Ricochet);
  EXPECT_DOUBLE_EQ(bars[0].progress, 1);
  EXPECT_EQ(bars[1].kind, CoreKind::Multishot);
  EXPECT_DOUBLE_EQ(bars[1].progress, 0.25);
}

// Life is 1 minus age over lifetime, clamped to [0, 1]. A query before the spawn time reads as
// full life. An age of 2000 out of 8000 gives 0.75. A zero or negative lifetime gives 0.
TEST(BuffRules, RemainingLife) {
  struct Case {
    double spawn, now, lifetime, want;
  };
  for (Case c :
       {Case{1000, 1000, 8000, 1}, Case{1000, 500, 8000, 1}, Case{0, 2000, 8000, 0.75},
        Case{0, 8000, 8000, 0}, Case{0, 9000, 8000, 0}, Case{0, 0, 0, 0}, Case{0, 0, -5, 0}})
    EXPECT_DOUBLE_EQ(remainingLifeFraction(c.spawn, c.now, c.lifetime), c.want)
        << c.now << " " << c.lifetime;
}

// The needed kills follow clamp(level, 1, 12) + 4. So every level up to 1 needs 5, level 2 needs
// 6, level 11 needs 15, and level 12 and beyond need 16.
TEST(SurgeRules, UnlockCountsAndRatios) {
  const std::pair<int, int> needed[] = {{-3, 5},  {0, 5},   {1, 5},  {2, 6},
                                        {11, 15}, {12, 16}, {40, 16}};
  for (auto [level, kills] : needed) EXPECT_EQ(shieldKillsNeeded(level), kills) << level;

  // Each call adds one kill. Reaching the level's count sets ready and unlocked and resets
  // progress to 0. From 3 at level 1 the count only reaches 4. From 4 the fifth kill unlocks.
  Surge s;
  s.killProgress = 3;
  ShieldKill k = countShieldKill(s, 1);
  EXPECT_FALSE(k.ready);
  EXPECT_EQ(k.killProgress, 4);
  s.killProgress = 4;
  k = countShieldKill(s, 1);
  EXPECT_TRUE(k.ready && k.unlocked);
  EXPECT_EQ(k.killProgress, 0);
  // Progress from a low level counts against a later level's larger number.
  s.killProgress = 9;
  EXPECT_TRUE(countShieldKill(s, 6).unlocked);
  EXPECT_FALSE(countShieldKill(s, 7).unlocked);
  s.ready = true;
  EXPECT_FALSE(countShieldKill(s, 1).unlocked) << "already unlocked: nothing changes";

  // progressRatio clamps value over total to [0, 1], and a zero total reads as complete.
  // lerpClamped clamps t first. At t = 0.5 it gives 48 + 0.5 * 102 = 99.
  EXPECT_DOUBLE_EQ(progressRatio(550, 1100), 0.5);
  EXPECT_DOUBLE_EQ(progressRatio(2000, 1100), 1);
  EXPECT_DOUBLE_EQ(progressRatio(-1, 1100), 0);
  EXPECT_DOUBLE_EQ(progressRatio(3, 0), 1);
  EXPECT_DOUBLE_EQ(lerpClamped(0.5, 48, 150), 99);
  EXPECT_DOUBLE_EQ(lerpClamped(2, 48, 150), 150);
  EXPECT_DOUBLE_EQ(lerpClamped(-1, 48, 150), 48);
}

// Each channel is interpolated separately and rounded to nearest, with t clamped to [0, 1]. For
// 0x102030 to 0x302010 at 0.25, red goes 16 to 24 (0x18), green stays 0x20, and blue goes 48 to 40
// (0x28).
TEST(HudArt, LerpColor) {
  EXPECT_EQ(lerpColor(0xFF4466, 0x5CFF9A, 0), 0xFF4466u);
  EXPECT_EQ(lerpColor(0xFF4466, 0x5CFF9A, 1), 0x5CFF9Au);
  EXPECT_EQ(lerpColor(0xFF4466, 0x5CFF9A, 7), 0x5CFF9Au);
  EXPECT_EQ(lerpColor(0x000000, 0xFFFFFF, 0.5), 0x808080u);  // 127.5 rounds up
  EXPECT_EQ(lerpColor(0x102030, 0x302010, 0.25), 0x182028u);
}

// Reach is 28 px by straight-line distance. An offset of 28 on one axis is collected, while 28.1,
// or 20 on both axes (about 28.28), is not. Age 7999 still collects. At 8000 the core has expired
// even directly under the ship.
TEST_F(Power, PickupReachAndExpiry) {
  shipAt(400, 300);
  struct Case {
    float dx, dy;
    double age;
    bool collected;
  };
  const Case cases[] = {
      {28, 0, 0, true},   {0, -28, 7999, true}, {28.1f, 0, 0, false},
      {20, 20, 0, false}, {0, 0, 8000, false},  {0, 0, 9000, false},
  };
  for (const Case& c : cases) {
    // Buffs and time are reset for each case, so one case's pickup cannot make the next case look
    // collected.
    play->buffs = {};
    play->elapsedMs = 10000;
    play->cores = {{400 + c.dx, 300 + c.dy, CoreKind::Firerate, 10000 - c.age}};
    play->updatePickups();
    EXPECT_EQ(play->hasBuff("firerate"), c.collected) << c.dx << "," << c.dy << " age " << c.age;
    // Collected or expired, it is gone; otherwise it stays.
    const bool gone = c.collected || c.age >= 8000;
    EXPECT_EQ(play->cores.empty(), gone) << c.dx << "," << c.dy << " age " << c.age;
  }
}

// 3 s left plus 8 s gives 31000. The bar reads 11 s / 8 s, capped at 1. At 27000, 4 s are left,
// which is 0.5.
TEST_F(Power, StackingAndAllCores) {
  play->elapsedMs = 20000;
  play->buffs.ricochetUntil = 23000;  // 3 s left
  play->applyCore(CoreKind::Ricochet);
  EXPECT_DOUBLE_EQ(play->buffs.ricochetUntil, 31000);
  EXPECT_DOUBLE_EQ(activeBuffBars(play->buffs, 20000)[0].progress, 1) << "full until 8 s are left";
  EXPECT_DOUBLE_EQ(activeBuffBars(play->buffs, 27000)[0].progress, 0.5);

  play->applyCore(CoreKind::Firerate);
  EXPECT_FALSE(play->hasAllCores());
  play->applyCore(CoreKind::Multishot);
  EXPECT_TRUE(play->hasAllCores());
  // With all three buffs running, the kill right after the third core already counts toward the
  // shield.
  killOne();
  EXPECT_EQ(play->surge.killProgress, 1) << "the very next kill counts";
}

// 6000 calls, with the cores left in place, so the list size counts the drops. The rate must be
// within 0.02 of the drop chance, and each of the three kinds within 70 of a third of the drops.
TEST_F(Power, DropsAboutOneKillInFiveOfEveryKind) {
  constexpr int kKills = 6000;
  for (int i = 0; i < kKills; ++i) play->maybeDropCore(100, 100);
  const double rate = double(play->cores.size()) / kKills;
  EXPECT_NEAR(rate, CORE.dropChance, 0.02);
  std::map<CoreKind, int> kinds;
  for (const Core& c : play->cores) ++kinds[c.kind];
  for (CoreKind k : CORE_KINDS) EXPECT_NEAR(kinds[k], play->cores.size() / 3.0, 70.0);
}

// Each kill happens under the ship, and updatePickups runs straight after it. A dropped core is
// collected before it can remain in the list. The loop stops as soon as any buff end time is
// nonzero, or after 200 tries.
TEST_F(Power, KillDropsAndCollectsInOneFrame) {
  shipAt(300, 300);
  play->cores.clear();
  // Kill enemies under the ship until one drops: the core never shows.
  for (int i = 0;
       i < 200 &&
       play->buffs.ricochetUntil + play->buffs.firerateUntil + play->buffs.multishotUntil == 0;
       ++i) {
    Enemy& e = addEnemy(300, 300);
    play->killEnemy(e, play->enemies.size() - 1);
    play->updatePickups();
    EXPECT_TRUE(play->cores.empty());
  }
  EXPECT_GT(play->buffs.ricochetUntil + play->buffs.firerateUntil + play->buffs.multishotUntil, 0);
}

// Twenty kills without buffs leave the count at 0. With all three buffs running, four kills count.
// Once firerate lapses, a kill neither counts nor clears the four. Renewing the buffs makes the
// fifth kill unlock at level 1.
TEST_F(Power, KillsUnlockOnlyWithAllThreeBuffs) {
  for (int i = 0; i < 20; ++i) killOne();
  EXPECT_FALSE(play->surge.ready);
  EXPECT_EQ(play->surge.killProgress, 0);

  allBuffs(60000);
  for (int i = 0; i < 4; ++i) killOne();
  EXPECT_EQ(play->surge.killProgress, 4);
  play->buffs.firerateUntil = 0;
  killOne();
  EXPECT_EQ(play->surge.killProgress, 4) << "kept when a buff runs out, not added to";
  allBuffs(60000);
  killOne();
  EXPECT_TRUE(play->surge.ready);
  EXPECT_EQ(play->surge.killProgress, 0);

  play->surge = {};
  // Levels last 20000 ms, so this time is level 12, which needs 16 kills. Fifteen kills are not
  // enough; the sixteenth unlocks.
  play->elapsedMs = 11 * 20000 + 1;  // level 12
  allBuffs(60000);
  for (int i = 0; i < 15; ++i) killOne();
  EXPECT_FALSE(play->surge.ready);
  killOne();
  EXPECT_TRUE(play->surge.ready);
}

// A ready shield with all buffs charges every frame, with its radius strictly growing. 66 frames
// at 16.67 ms is about 1100 ms. Deploying restores full hp from 1, clears ready and the charge,
// and starts the active timer at its full length.
TEST_F(Power, ChargeDeploysAfterChargeTime) {
  shipAt(480, 360);
  play->playerHp = 1;
  allBuffs(60000);
  play->surge.ready = true;
  int framesToDeploy = 0;
  float lastRadius = 0;
  while (!play->isShieldActive() && framesToDeploy < 200) {
    frames(1);
    ++framesToDeploy;
    if (!play->isShieldActive()) {
      EXPECT_TRUE(play->surge.charging);
      EXPECT_GT(play->surge.radius, lastRadius);
      lastRadius = play->surge.radius;
    }
  }
  EXPECT_NEAR(framesToDeploy, 66, 1);
  EXPECT_GT(lastRadius, 145);
  EXPECT_FLOAT_EQ(play->surge.radius, SURGE.shieldRadius);
  EXPECT_EQ(play->playerHp, PLAYER.hp);
  EXPECT_FALSE(play->surge.ready);
  EXPECT_EQ(play->surge.charge, 0);
  EXPECT_DOUBLE_EQ(play->surge.activeMs, SURGE.activeMs);
  EXPECT_EQ(play->hudState().surgeStatus, SurgeStatus::Active);

  // It lasts 7 s, warns once with 3 s left, and the cooldown bar drains in the first 1.4 s.
  frames(30);
  EXPECT_GT(play->hudState().surgeCooldownMs, 0);
  frames(60);
  EXPECT_EQ(play->surge.cooldownMs, 0);
  // Steps until the time left is within 1 ms above the warning lead. The warning must not have
  // played yet; the next two frames cross the lead and play it.
  while (play->surge.activeMs > SURGE.warnLeadMs + 1) {
    EXPECT_FALSE(play->surge.shieldWarnPlayed);
    frames(1);
  }
  frames(2);
  EXPECT_TRUE(play->surge.shieldWarnPlayed);
  // About 3 s more outlasts the active time. The ring shrinks back to its minimum, and charging
  // stays off until new kills unlock it again.
  frames(3 * 60 + 2);
  EXPECT_FALSE(play->isShieldActive());
  EXPECT_FLOAT_EQ(play->surge.radius, SURGE.minRadius);
  EXPECT_FALSE(play->surge.charging) << "locked again: needs new kills";
}

// Buffs last 500 ms, and 40 frames is about 667 ms. Charging stops when the buffs end, at 500 /
// 1100 ≈ 0.45. The radius stays at the lerp of that charge between 48 and 150, and the HUD keeps
// showing Charging.
TEST_F(Power, InterruptedChargeHoldsAndResumes) {
  shipAt(480, 360);
  allBuffs(500);
  play->surge.ready = true;
  frames(40);  // the buffs run out at 0.5 s of charge
  EXPECT_FALSE(play->surge.charging);
  EXPECT_NEAR(play->surge.charge, 0.45, 0.02);
  const float held = play->surge.radius;
  EXPECT_NEAR(held, lerpClamped(play->surge.charge, 48, 150), 0.01);
  frames(30);
  EXPECT_FLOAT_EQ(play->surge.radius, held) << "the partial ring stays";
  EXPECT_EQ(play->hudState().surgeStatus, SurgeStatus::Charging);

  // The remaining charge is about 0.55 of 1100 ms. After the buffs are renewed, deployment must
  // come within one frame plus 1 ms of that time.
  const double left = (1 - play->surge.charge) * SURGE.chargeMs;  // about 0.6 s
  allBuffs(60000);
  int n = 0;
  while (!play->isShieldActive() && n < 100) {
    frames(1);
    ++n;
  }
  EXPECT_NEAR(n * kFrameMs, left, kFrameMs + 1) << "resumes from the held charge";
}

TEST_F(Power, ShieldKillsOnContactWithoutHarm) {
  shipAt(480, 360);
  play->surge.charge = 1;
  play->activateShield();
  ASSERT_TRUE(play->isShieldActive());
  // An enemy touches when its centre is within 47 plus its own radius of the ship.
  EXPECT_FLOAT_EQ(play->shieldContactRadius(), 47);

  // Radius 22: touches within 69 px of the ship's centre.
  addEnemy(480 + 69, 360, 22, 50);
  // 47 + 22 = 69. So 69 px counts as contact, and 69.5 px does not.
  addEnemy(480, 360 - 69.5f, 22, 50);
  EXPECT_TRUE(play->enemyTouchesShield(play->enemies[0]));
  EXPECT_FALSE(play->enemyTouchesShield(play->enemies[1]));
  // hp 50 does not stop the shield. The two touching enemies die in one frame and the player takes
  // no damage. Two kills take the multiplier from 1 to 3.
  addEnemy(480, 360, 12, 50);  // right on the ship
  const long long before = play->score;
  frames(1);
  EXPECT_EQ(play->enemies.size(), 1u);
  EXPECT_EQ(play->playerHp, PLAYER.hp);
  EXPECT_GT(play->score, before);
  EXPECT_GE(play->combo.multiplier, 3);
}

TEST_F(Power, DeployKillsEnemiesAlreadyInside) {
  shipAt(480, 360);
  // 20 px from the ship is inside the ring at deploy and dies immediately. 320 px away is outside
  // and stays.
  addEnemy(500, 360, 10, 50);
  addEnemy(800, 360, 10, 50);
  play->surge.charge = 1;
  play->activateShield();
  EXPECT_EQ(play->enemies.size(), 1u);
  play->activateShield();  // already up: nothing more
  EXPECT_DOUBLE_EQ(play->surge.activeMs, SURGE.activeMs);
}

TEST_F(Power, TestSetUps) {
  // A command returns an empty string on success and error text otherwise.
  auto run = [&](std::vector<std::string> args) { return runPlayTestCommand(*play, args); };
  play->elapsedMs = 1000;
  EXPECT_EQ(run({"core", "multishot", "12", "34.5"}), "");
  ASSERT_EQ(play->cores.size(), 1u);
  EXPECT_FLOAT_EQ(play->cores[0].y, 34.5f);
  EXPECT_EQ(play->cores[0].spawnMs, 1000);
  // The duration counts from the run time: 1000 + 2500 = 3500. A duration of 0 ends ricochet and
  // leaves the others running.
  EXPECT_EQ(run({"buff", "all", "2500"}), "");
  EXPECT_EQ(play->buffs.firerateUntil, 3500);
  EXPECT_EQ(run({"buff", "ricochet", "0"}), "");
  EXPECT_FALSE(play->hasBuff("ricochet"));
  EXPECT_TRUE(play->hasBuff("multishot"));
  EXPECT_EQ(run({"hp", "1"}), "");
  EXPECT_EQ(play->playerHp, 1);

  // Rejected inputs: an unknown kind, a missing coordinate, a non-numeric coordinate, an unknown
  // buff, a missing, non-numeric or infinite duration, hp 0, hp 4, a fractional hp, and a missing
  // hp value.
  const std::vector<std::string> bad[] = {{"core", "plasma", "1", "2"},
                                          {"core", "ricochet", "1"},
                                          {"core", "firerate", "x", "2"},
                                          {"buff", "speed", "100"},
                                          {"buff", "all"},
                                          {"buff", "all", "soon"},
                                          {"buff", "all", "inf"},
                                          {"hp", "0"},
                                          {"hp", "4"},
                                          {"hp", "1.5"},
                                          {"hp"}};
  for (const auto& args : bad) EXPECT_NE(run(args), "") << args[0] << " " << args.size();
  // None of the refused commands changed hp or added a core.
  EXPECT_EQ(play->playerHp, 1);
  EXPECT_EQ(play->cores.size(), 1u);
}

// ---- HUD ------------------------------------------------------------------------------------

HudState quietHud() {
  // Only hp is set. Every optional row stays at its default, so the cursor sits at the 128 px
  // baseline.
  HudState s;
  s.hp = 3;
  return s;
}

// Each visible row pushes the cursor down. Walls add 22, the combo bar 16 (only above ×1), and
// each buff bar 18 (two bars give 36). A charge, cooldown or unlock bar adds 16, but the unlock
// bar disappears once ready.
TEST_F(Power, HudRowsShiftTheCursor) {
  struct Case {
    const char* name;
    std::function<void(HudState&)> set;
    float cursor;
  };
  const Case cases[] = {
      {"nothing", [](HudState&) {}, 128},
      {"walls", [](HudState& s) { s.wallStock = 2; }, 150},
      {"combo", [](HudState& s) { s.multiplier = 3, s.comboTimerMs = 600; }, 144},
      {"combo x1 draws no bar", [](HudState& s) { s.comboTimerMs = 600; }, 128},
      {"two buffs",
       [](HudState& s) {
         s.buffBars = {{CoreKind::Ricochet, 1}, {CoreKind::Multishot, 0.2}};
       },
       164},
      {"charge", [](HudState& s) { s.surgeCharge = 0.3; }, 144},
      {"cooldown", [](HudState& s) { s.surgeCooldownMs = 700; }, 144},
      {"unlock progress", [](HudState& s) { s.surgeUnlockProgress = 0.4; }, 144},
      {"unlocked shows no unlock bar",
       [](HudState& s) { s.surgeUnlockProgress = 1, s.surgeReady = true; }, 128},
      {"everything",
       [](HudState& s) {
         s.wallStock = 1, s.multiplier = 2, s.comboTimerMs = 100, s.surgeCharge = 0.5;
         s.buffBars = {{CoreKind::Ricochet, 1}, {CoreKind::Firerate, 1}, {CoreKind::Multishot, 1}};
       },
       128 + 22 + 16 + 54 + 16},
  };
  for (const Case& c : cases) {
    HudState s = quietHud();
    c.set(s);
    updateHud(play->hud, s, 720);
    EXPECT_FLOAT_EQ(play->hud.cursorY, c.cursor) << c.name;
  }
}

TEST_F(Power, HudTextsFollowTheState) {
  Hud& hud = play->hud;
  HudState s = quietHud();
  updateHud(hud, s, 720);
  EXPECT_EQ(hud.scoreText->text(), "0");
  EXPECT_EQ(hud.levelText->text(), "LVL 1");
  // The level text starts at x 44, after the score text's width plus a 14 px gap.
  EXPECT_FLOAT_EQ(hud.levelText->x, 44 + hud.scoreText->width() + 14);
  EXPECT_EQ(hud.comboText->text(), "");
  for (Text* t : {hud.surgeReadyText, hud.repairReadyText, hud.wallText, hud.zipperText})
    EXPECT_FALSE(t->visible);

  // Walls: text by count, at most six icons.
  const std::tuple<long long, const char*, float> walls[] = {
      {1, "WALL", 52 + 18 + 4},      {2, "\u00d72", 52 + 36 + 4},
      {6, "\u00d76", 52 + 108 + 4}, {7, "WALL \u00d77", 52 + 108 + 4}};
  for (auto [stock, text, x] : walls) {
    s.wallStock = stock;
    updateHud(hud, s, 720);
    EXPECT_TRUE(hud.wallText->visible);
    EXPECT_EQ(hud.wallText->text(), text);
    EXPECT_FLOAT_EQ(hud.wallText->x, x) << stock;
  }

  // Shield status: its text, colour and place after the combo text.
  struct Status {
    SurgeStatus status;
    bool charging, ready;
    const char* text;
    Rgb color;
  };
  // Active status shows SHIELD UP in white. Charging status, or the charging flag with no status,
  // shows SHIELD CHARGING. Ready alone shows SHIELD READY.
  const Status statuses[] = {
      {SurgeStatus::Active, false, true, "SHIELD UP", 0xFFFFFF},
      {SurgeStatus::Charging, false, false, "SHIELD CHARGING", 0x7CF5FF},
      {SurgeStatus::None, true, false, "SHIELD CHARGING", 0x7CF5FF},
      {SurgeStatus::None, false, true, "SHIELD READY", 0xDEE3E7},
  };
  for (const Status& st : statuses) {
    s = quietHud();
    s.surgeStatus = st.status;
    s.surgeCharging = st.charging;
    s.surgeReady = st.ready;
    updateHud(hud, s, 720);
    EXPECT_TRUE(hud.surgeReadyText->visible) << st.text;
    EXPECT_EQ(hud.surgeReadyText->text(), st.text);
    EXPECT_EQ(hud.surgeReadyText->style().color, st.color) << st.text;
    EXPECT_FLOAT_EQ(hud.surgeReadyText->x, 44);
    // With a ×4 combo shown, the status text moves to 12 px past the combo text's width.
    s.multiplier = 4;
    updateHud(hud, s, 720);
    EXPECT_EQ(hud.comboText->text(), "\u00d74");
    EXPECT_FLOAT_EQ(hud.surgeReadyText->x, 44 + hud.comboText->width() + 12);
  }

  // The repair prompt: only below full hit points, blinking.
  s = quietHud();
  // The prompt stays hidden at 3 hp even with a repair available. At 2 hp it appears at x 110, and
  // this time puts its blink at full alpha.
  s.repairAvailable = true;
  updateHud(hud, s, 720);
  EXPECT_FALSE(hud.repairReadyText->visible) << "hidden at full hit points";
  s.hp = 2;
  s.timeMs = 120 * kPi / 2;
  updateHud(hud, s, 720);
  EXPECT_TRUE(hud.repairReadyText->visible);
  EXPECT_FLOAT_EQ(hud.repairReadyText->x, 110);
  EXPECT_NEAR(hud.repairReadyText->alpha, 1, 1e-4);

  // The zipper row follows the view's height.
  s.zipperBoost = ZipperHud{2, 0.5};
  // The row sits 54 + 8 px above the bottom for both view heights. A zero second field hides it.
  for (float h : {720.0f, 240.0f}) {
    updateHud(hud, s, h);
    EXPECT_TRUE(hud.zipperText->visible);
    EXPECT_EQ(hud.zipperText->text(), "ZIP \u00d72");
    EXPECT_FLOAT_EQ(hud.zipperText->y, h - 54 - 8);
    EXPECT_FLOAT_EQ(hud.zipperText->x, 196);
  }
  s.zipperBoost = ZipperHud{2, 0};
  updateHud(hud, s, 720);
  EXPECT_FALSE(hud.zipperText->visible);
}

// 25000 ms falls in level 2, which needs 6 kills, so 3 kills give unlock progress 0.5. Firerate
// has 4 s left, so it alone gets a bar.
TEST_F(Power, HudStateFromTheRun) {
  play->elapsedMs = 25000;
  play->score = 12345;
  play->playerHp = 2;
  play->repairCooldownMs = 0;
  play->buffs.firerateUntil = 29000;
  play->surge.killProgress = 3;
  frames(1);
  const HudState& s = play->hud.last;
  EXPECT_EQ(s.level, 2);
  EXPECT_EQ(s.hp, 2);
  EXPECT_TRUE(s.repairAvailable);
  ASSERT_EQ(s.buffBars.size(), 1u);
  EXPECT_EQ(s.buffBars[0].kind, CoreKind::Firerate);
  EXPECT_DOUBLE_EQ(s.surgeUnlockProgress, 0.5);
  EXPECT_EQ(s.surgeStatus, SurgeStatus::None) << "counting shows only with all three buffs";
  EXPECT_EQ(play->hud.scoreText->text(), "12,345");
  // The HUD is refreshed while paused too, from the same run time.
  play->isPaused = true;
  play->score = 99;
  frames(1);
  EXPECT_EQ(play->hud.scoreText->text(), "99");
  EXPECT_DOUBLE_EQ(play->hud.last.timeMs, play->elapsedMs);
}

TEST_F(Power, HpFlashGlowsTheRestoredPip) {
  // Graphics command counts stand in for drawing. The flashed pip records more commands than the
  // plain one.
  Graphics plain, flashed;
  drawHpPip(plain, 48, 108, true, 0);
  drawHpPip(flashed, 48, 108, true, 1);
  EXPECT_GT(flashed.commandCount(), plain.commandCount()) << "the glow adds two hexes";
  play->playerHp = 2;
  play->repairCooldownMs = 0;
  // Repair takes hp from 2 to 3. The flash names pip index 2, counting from 0, which is the
  // restored third pip.
  play->tryRepair();
  frames(1);
  ASSERT_TRUE(play->hud.last.hpFlash.has_value());
  EXPECT_EQ(play->hud.last.hpFlash->index, 2);
}

}  // namespace
