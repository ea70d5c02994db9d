// The feedback key: one prompt per press, ahead of the game, and never while a text field
// has the keys.
#include "game/telemetry/feedback.h"

#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/platform/platform.h"
#include "game/scenes/globals.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/prompt.h"
#include "support/headless_game.h"

namespace korv {
namespace {

// Each test gets a fresh headless game with a prompt dialog wired into its own host services, so
// no prompt state carries over from one test to the next.
struct FeedbackKey : ::testing::Test {
  test::HeadlessGame headless{640, 360, 7};
  Game& game = headless.game;
  PromptDialog prompt{game};
  HostServices host;

  // The prompt is stored on the host before setGlobals and attachTelemetry receive it, so both are
  // given a host whose prompt is already set.
  FeedbackKey() {
    host.prompt = &prompt;
    setGlobals(&game, &host);
    attachTelemetry(game, host);
  }
  // Clearing the globals keeps later tests from reaching this fixture's game and host once they
  // are destroyed.
  ~FeedbackKey() override { setGlobals(nullptr, nullptr); }

  // All events of one call are injected before a single 16 ms tick, so they are handled in the
  // same frame.
  void send(std::initializer_list<InputEvent> events) {
    for (const InputEvent& e : events) headless.platform->inject(e);
    game.tick(16);
  }
};

TEST_F(FeedbackKey, APressOpensOnePromptAndTheGameNeverSeesIt) {
  send({InputEvent::keyDown("KeyP", "p", /*repeat=*/true)});
  EXPECT_FALSE(prompt.isOpen()) << "repeats are ignored";
  send({InputEvent::keyUp("KeyP", "p")});

  // The key-down and its text arrive in one frame, and the prompt must open without the p reaching
  // its field.
  send({InputEvent::keyDown("KeyP", "p"), InputEvent::textInput("p")});
  ASSERT_TRUE(prompt.isOpen());
  EXPECT_EQ(prompt.message(), "Feedback (max 256 characters)");
  EXPECT_EQ(prompt.text(), "") << "the letter of the opening press is not typed";
  // The game's keyboard never marks P as held, because the opening press does not reach the game.
  EXPECT_FALSE(game.input().keyboard.isDown("KeyP"));

  // With the prompt open, P is a letter in its field.
  send({InputEvent::keyUp("KeyP", "p"), InputEvent::keyDown("KeyP", "p"),
        InputEvent::textInput("p"), InputEvent::keyDown("KeyP", "p", true)});
  EXPECT_EQ(prompt.text(), "p");
  prompt.cancel();
  send({});
  EXPECT_FALSE(prompt.isOpen()) << "no second prompt was queued";

  send({InputEvent::keyDown("KeyO", "o")});
  EXPECT_TRUE(game.input().keyboard.isDown("KeyO")) << "other keys pass";
  EXPECT_FALSE(prompt.isOpen());
}

}  // namespace
}  // namespace korv
