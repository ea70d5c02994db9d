// Combo and score rules, kills in a frame, the run end and the results screen's input.
#include <cmath>
#include <limits>

#include "engine/display/container.h"
#include "engine/display/text_object.h"
#include "engine/scene/camera.h"
#include "game/play_fixture.h"
#include "game/scenes/game_state.h"
#include "game/scenes/globals.h"

using namespace korv;
using korv::test::PlayFixture;

// The multiplier rises before points are applied, so the first kill of 100 scores 200. It stops at
// ×8, so later kills score 800. Every kill resets the window to 1200 ms.
TEST(Combo, ChainRaisesBeforeApplyingAndCapsAtEight) {
  ComboState c;
  const long long expect[] = {200, 300, 400, 500, 600, 700, 800, 800, 800};
  for (long long points : expect) {
    KillResult k = advanceCombo(c, 100);
    EXPECT_EQ(k.points, points);
    EXPECT_DOUBLE_EQ(k.timerMs, 1200) << "every kill refills the whole window";
    // Each round feeds back only 5 ms, so a full 1200 ms on the next kill proves the window is
    // refilled, not added to.
    c = {k.multiplier, 5};  // leftover time does not carry
  }
  EXPECT_EQ(c.multiplier, 8);
  EXPECT_EQ(advanceCombo(c, 400).points, 3200) << "the largest single kill";
  EXPECT_EQ(advanceCombo(ComboState{}).points, 200) << "base points default to 100";
}

// A frame that uses up the timer exactly (16 of 16 ms) already ends the combo, resetting it to ×1
// with 0 ms. At ×1 the timer is dropped as well. A zero-length frame changes nothing.
TEST(Combo, WindowRunsDownAndEndsAtExactlyZero) {
  struct Case {
    ComboState in;
    double delta;
    int multiplier;
    double timerMs;
  } cases[] = {
      {{4, 100}, 16, 4, 84}, {{4, 16}, 16, 1, 0},  // exactly the frame's length ends it
      {{8, 10}, 16, 1, 0},   {{1, 500}, 16, 1, 0}, {{3, 1200}, 0, 3, 1200},
  };
  for (auto c : cases) {
    ComboState out = decayCombo(c.in, c.delta);
    EXPECT_EQ(out.multiplier, c.multiplier) << c.in.multiplier << "/" << c.in.timerMs;
    EXPECT_DOUBLE_EQ(out.timerMs, c.timerMs) << c.in.multiplier << "/" << c.in.timerMs;
  }
  // The timer is shown as a fraction of 1200 ms, clamped: 600 gives 0.5, and 2400 or negative
  // values clamp to 1 and 0.
  struct Frac {
    double timerMs, expect;
  } fracs[] = {{0, 0}, {-5, 0}, {600, 0.5}, {1200, 1}, {2400, 1}};
  for (auto f : fracs) EXPECT_DOUBLE_EQ(comboTimerFraction(f.timerMs), f.expect) << f.timerMs;
}

// The sign is dropped and the fraction cut off, so -1500 reads 1,500 and 1234.9 reads 1,234. NaN
// and infinity print 0. Digits are grouped by thousands with commas.
TEST(Score, FormatScore) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {999, "999"},
               {1000, "1,000"},
               {5000, "5,000"},
               {100000, "100,000"},
               {1234567, "1,234,567"},
               {-1500, "1,500"},
               {1234.9, "1,234"},
               {-0.5, "0"},
               {std::nan(""), "0"},
               {std::numeric_limits<double>::infinity(), "0"}};
  for (auto c : cases) EXPECT_EQ(formatScore(c.value), c.text) << c.value;
  // Whole scores are written exactly, past what a double holds.
  EXPECT_EQ(formatScore(9007199254740993LL), "9,007,199,254,740,993");
}

TEST_F(PlayFixture, KillsInOneFrameEachRaiseTheCombo) {
  for (int i = 0; i < 5; ++i) play->addEnemy(EnemyKind::Chaser, 10.f + i, 10, 0);
  while (!play->enemies.empty()) play->killEnemy(play->enemies.back(), play->enemies.size() - 1);
  EXPECT_EQ(play->score, 200 + 300 + 400 + 500 + 600);
  EXPECT_EQ(play->combo.multiplier, 6);
  ASSERT_EQ(play->floaters.size(), 5u);
  EXPECT_EQ(play->floaters[4].text->text(), "+600");
  EXPECT_EQ(play->bursts.size(), 5u);

  // A kill made in a frame counts against its own window in that frame's combo step.
  play->combo = {6, 16};
  play->updateCombo(16);
  EXPECT_EQ(play->combo.multiplier, 1);
  EXPECT_DOUBLE_EQ(play->combo.timerMs, 0);
}

TEST_F(PlayFixture, FloatersWriteLargePointsWithSeparators) {
  play->spawnFloater(100, 100, 1600);
  EXPECT_EQ(play->floaters.back().text->text(), "+1,600");
}

TEST_F(PlayFixture, GameOverRecordsTheScoreAndShowsTheScreenOnce) {
  // A clean GameState with an earlier run of 2000, so 12345 becomes the new best at game over.
  gameState() = GameState{};
  gameState().recordRun(2000);
  EXPECT_FALSE(play->resultsRoot->visible);
  play->score = 12345;
  play->triggerGameOver();
  EXPECT_TRUE(play->gameOver);
  EXPECT_TRUE(play->resultsRoot->visible);
  EXPECT_EQ(gameState().lastScore, 12345);
  EXPECT_EQ(gameState().bestScore, 12345);
  EXPECT_EQ(play->resultsScore->text(), "12,345");
  EXPECT_EQ(play->resultsBest->text(), "BEST  12,345") << "a new best shows at once";
  EXPECT_EQ(play->resultsFocus, 0);

  // A second game-over call must not record 99999.
  play->score = 99999;
  play->triggerGameOver();
  EXPECT_EQ(gameState().lastScore, 12345) << "ending an ended run changes nothing";

  const double elapsed = play->elapsedMs;
  // After game over, ticks leave the run time unchanged.
  for (int i = 0; i < 10; ++i) game.tick(100);
  EXPECT_DOUBLE_EQ(play->elapsedMs, elapsed) << "the run stands still";
}

TEST_F(PlayFixture, FocusWrapsAndFollowsKeys) {
  play->triggerGameOver();
  // The focus wraps between two entries: -1 becomes 1 and 2 becomes 0. S steps down and ArrowUp
  // steps up, each on a tick after the key events.
  play->setResultsFocus(-1);
  EXPECT_EQ(play->resultsFocus, 1);
  play->setResultsFocus(2);
  EXPECT_EQ(play->resultsFocus, 0);
  inject(InputEvent::keyDown("KeyS"));
  inject(InputEvent::keyUp("KeyS"));
  game.tick(16);
  EXPECT_EQ(play->resultsFocus, 1);
  inject(InputEvent::keyDown("ArrowUp"));
  inject(InputEvent::keyUp("ArrowUp"));
  game.tick(16);
  EXPECT_EQ(play->resultsFocus, 0);
}

TEST_F(PlayFixture, ButtonsHeldFromTheRunWaitForARelease) {
  inject(InputEvent::padConnected(1, "pad", 4));
  // A and R are held and Enter pressed before the run ends. None of these may act on the results
  // screen.
  inject(InputEvent::padButton(1, PadButtons::A, 1));
  inject(InputEvent::keyDown("KeyR"));
  inject(InputEvent::keyDown("Enter"));  // pressed during the run: stale by the end
  inject(InputEvent::keyUp("Enter"));
  game.tick(16);
  play->triggerGameOver();
  for (int i = 0; i < 5; ++i) game.tick(16);
  EXPECT_TRUE(play->gameOver) << "held A and R do nothing";

  inject(InputEvent::keyUp("KeyR"));
  game.tick(16);
  inject(InputEvent::padButton(1, PadButtons::A, 0));
  game.tick(16);
  EXPECT_TRUE(play->gameOver);
  // A fresh A press after the release restarts the run. One tick makes the request and the next
  // restarts the scene.
  inject(InputEvent::padButton(1, PadButtons::A, 1));
  game.tick(16);  // restart asked for
  game.tick(16);  // the scene starts again
  EXPECT_FALSE(play->gameOver);
  EXPECT_FALSE(play->resultsRoot->visible);
}

TEST_F(PlayFixture, RKeyRestartsOnItsPressAndTheStickStepsOnce) {
  inject(InputEvent::padConnected(1, "pad", 4));
  play->triggerGameOver();
  game.tick(16);
  // A held stick past 0.9 steps the focus only once. It must return to rest before it steps again,
  // which wraps 1 back to 0.
  inject(InputEvent::padAxis(1, PadAxes::LeftY, 0.9f));
  for (int i = 0; i < 10; ++i) game.tick(16);
  EXPECT_EQ(play->resultsFocus, 1) << "a held stick moves the focus once";
  inject(InputEvent::padAxis(1, PadAxes::LeftY, 0));
  game.tick(16);
  inject(InputEvent::padAxis(1, PadAxes::LeftY, 0.9f));
  game.tick(16);
  EXPECT_EQ(play->resultsFocus, 0) << "release and push again: one more step";

  play->score = 700;
  // A new press of R restarts the run, and the fresh run's score starts at 0.
  inject(InputEvent::keyDown("KeyR"));
  game.tick(16);
  game.tick(16);
  EXPECT_FALSE(play->gameOver);
  EXPECT_EQ(play->score, 0) << "a fresh run";
}

TEST_F(PlayFixture, EnterOnQuitGoesToTheTitleAndPointerTargetsOnlyWhileShown) {
  const float cx = play->camera().width() / 2, cy = play->camera().height() / 2;
  // This press lands while the results screen is hidden and must not act.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, cx, cy + 110));
  game.tick(16);
  EXPECT_FALSE(play->gameOver) << "hidden targets take no presses";

  play->triggerGameOver();
  // Entry 1 with Enter leaves to the title. The boot scene is created once and play stops being
  // active.
  play->setResultsFocus(1);
  inject(InputEvent::keyDown("Enter"));
  game.tick(16);
  game.tick(16);
  EXPECT_EQ(boot->creates, 1);
  EXPECT_FALSE(game.scenes().isActive("play"));
}

TEST_F(PlayFixture, PressOnAgainRestarts) {
  play->triggerGameOver();
  const float cx = play->camera().width() / 2, cy = play->camera().height() / 2;
  // This press on the shown screen restarts the run without creating the boot scene.
  inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, cx + 100, cy + 110));
  game.tick(16);
  game.tick(16);
  EXPECT_FALSE(play->gameOver);
  EXPECT_EQ(boot->creates, 0);
}
