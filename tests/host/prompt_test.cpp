// The modal prompt dialog: typing, confirming, cancelling, and the freeze it puts on scenes.
#include <gtest/gtest.h>

#include "support/headless_game.h"

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "host/prompt.h"

using namespace korv;

namespace {

// Counts update calls, so a frozen scene shows as an unchanged count.
struct Counter : Scene {
  Counter() : Scene("counter") {}
  int updates = 0;
  void update(double, double) override { ++updates; }
};

struct PromptTest : ::testing::Test {
  test::HeadlessGame headless{640, 360, 7};
  std::unique_ptr<Platform>& platform = headless.platform;
  std::unique_ptr<AudioEngine>& audio = headless.audio;
  Game& game = headless.game;
  PromptDialog prompt{game};
  Counter* scene = static_cast<Counter*>(game.scenes().add(std::make_unique<Counter>(), true));
  // The outer optional records that the callback ran; the inner one holds the confirmed text, or
  // nothing on cancel.
  std::optional<std::optional<std::string>> answer;

  void open(const std::string& def) {
    prompt.open("Callsign?", def, [this](std::optional<std::string> a) { answer = a; });
  }
  // Each event is followed by a 16 ms tick so the game handles it before the next check.
  void send(const InputEvent& e) {
    platform->inject(e);
    game.tick(16);
  }
};

}  // namespace

// "pilot" loses its t, gets "é7" appended, then loses the 7, leaving "piloé" to confirm.
TEST_F(PromptTest, TypingEditsTheDefaultAndEnterConfirms) {
  game.tick(16);
  open("pilot");
  send(InputEvent::keyDown("Backspace", "Backspace"));
  send(InputEvent::textInput("é7"));
  EXPECT_EQ(prompt.text(), "piloé7");
  send(InputEvent::keyDown("Backspace", "Backspace"));
  EXPECT_EQ(prompt.text(), "piloé") << "backspace removes a whole UTF-8 character";
  send(InputEvent::keyDown("Enter", "Enter"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::optional<std::string>("piloé"));
  EXPECT_FALSE(prompt.isOpen());
}

// Escape calls back with an empty inner optional, which differs from confirming an empty string.
TEST_F(PromptTest, EscapeCancelsWithNoText) {
  open("x");
  send(InputEvent::keyDown("Escape", "Escape"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
}

// Five ticks with the dialog open leave the count unchanged; after answer(), the next tick updates
// the scene once more.
TEST_F(PromptTest, ScenesFreezeAndKeysStayWithTheDialog) {
  game.tick(16);
  int before = scene->updates;
  open("");
  send(InputEvent::keyDown("KeyW", "w"));
  for (int i = 0; i < 5; ++i) game.tick(16);
  EXPECT_EQ(scene->updates, before) << "no scene update while the dialog is open";
  EXPECT_FALSE(game.input().keyboard.isDown("KeyW")) << "the key went to the dialog";
  prompt.answer("done");
  game.tick(16);
  EXPECT_EQ(scene->updates, before + 1);
  EXPECT_EQ(*answer, std::optional<std::string>("done"));
}

// A key held as the dialog opens still has its release passed to the game's keyboard.
TEST_F(PromptTest, AKeyHeldAsTheDialogOpensIsReleasedInTheGame) {
  send(InputEvent::keyDown("Enter", "Enter"));
  ASSERT_TRUE(game.input().keyboard.isDown("Enter"));
  open("");
  send(InputEvent::keyUp("Enter", "Enter"));
  EXPECT_FALSE(game.input().keyboard.isDown("Enter"))
      << "else the next press of Enter after the dialog is no press";
  EXPECT_TRUE(prompt.isOpen());
}
