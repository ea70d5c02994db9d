// The developer console: the line parser and command table, the commands' replies over a
// run and on the title, the key table, history, scrolling and the panel, and the run held
// while the console is open.
#include <gmock/gmock.h>

#include <cmath>
#include <stdexcept>

#include "engine/display/container.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/input/input_system.h"
#include "engine/physics/arcade.h"
#include "engine/scene/scale_manager.h"
#include "game/console/cheats.h"
#include "game/console/commands.h"
#include "game/console/game_console.h"
#include "game/play_fixture.h"
#include "game/scenes/globals.h"
#include "host/host.h"
#include "host/prompt.h"

using namespace korv;
using korv::test::PlayFixture;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

namespace {

// A table and context with no game: commands that need a run answer "not in a run".
struct Commands {
  // A fresh table per instance; the cow count lives in state instead, so rebuilding the table
  // keeps it.
  std::unique_ptr<CommandTable> table = createCommandRegistry();
  ConsoleProgramState state;
  // Records each call of the clear callback. Only "cls" should add to it, so a whole run of cases
  // leaves exactly one entry.
  Lines cleared;
  // With a null game and a play-scene getter that returns null, every run-bound command answers
  // "not in a run". The clear lambda captures this and state is taken by address, so a copied
  // Commands would still point at the original.
  ConsoleContext ctx{.log = {},
                     .clear = [this] { cleared.push_back("cleared"); },
                     .game = nullptr,
                     .getPlayScene = [] { return static_cast<PlayScene*>(nullptr); },
                     .state = &state};
  Lines run(std::string_view line) { return runCommandLine(line, *table, ctx); }
};

}  // namespace

// Splitting breaks on any run of spaces, tabs or newlines, drops empty words and keeps the
// letters' case.
TEST(ConsoleCommands, SplitAndMatch) {
  EXPECT_THAT(splitWords("  give\t RATE  now \n"), ElementsAre("give", "RATE", "now"));
  EXPECT_TRUE(splitWords(" \t ").empty());

  Commands c;
  struct Case {
    Lines words;
    const char* name;  // null: no match
    Lines args;
  } cases[] = {
      {{"HELP"}, "help", {}},
      {{"Impulse", "101"}, "impulse 101", {}},
      {{"impulse"}, nullptr, {}},
      {{"impulse", "101", "X"}, "impulse 101", {"X"}},  // longest name first
      {{"Echo", "Hello", "WORLD"}, "echo", {"Hello", "WORLD"}},
  };
  // A match must exist exactly when a name is expected. Names match without regard to case, and
  // the args are the words after the name with their case kept. A lone "impulse" fails because the
  // only command starting with it is the two-word "impulse 101".
  for (const Case& k : cases) {
    auto m = matchCommand(k.words, *c.table);
    ASSERT_EQ(m.has_value(), k.name != nullptr) << k.words[0];
    if (!m) continue;
    EXPECT_EQ(m->name, k.name);
    EXPECT_EQ(m->args, k.args) << k.name;
  }
}

// All cases share one Commands, so order matters: "SV_CHEATS TRUE" turns cheats on for the lines
// after it, and "sv_cheats false" turns them off again. With cheats off, a cheat command gets the
// disabled reply before any run check. With cheats on, it reaches the run check and answers "not
// in a run".
TEST(ConsoleCommands, RepliesWithoutARun) {
  Commands c;
  struct Case {
    const char* line;
    Lines reply;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"impulse", {"unknown command: impulse"}},
      {"FooBar baz", {"unknown command: FooBar"}},
      {"version", {"Korvanite 1.1.0"}},
      {"echo  a   B c", {"a B c"}},
      {"echo", {""}},
      {"sv_cheats", {"sv_cheats 0"}},
      {"god", {std::string(CHEATS_DISABLED_REPLY)}},
      {"Impulse 101", {std::string(CHEATS_DISABLED_REPLY)}},
      {"sv_cheats maybe", {"usage: sv_cheats 0|1"}},
      {"SV_CHEATS TRUE", {"cheats enabled"}},
      {"sv_cheats", {"sv_cheats 1"}},
      {"god", {"not in a run"}},
      {"hp 2", {"not in a run"}},
      {"give rate", {"not in a run"}},
      {"bfg9000", {"not in a run"}},
      {"status", {"not in a run"}},
      {"restart", {"not in a run"}},
      {"pause", {"not in a run"}},
      {"quit", {"already on title"}},
      {"sv_cheats false", {"cheats disabled"}},
      {"cls", {}},
  };
  // Empty or blank lines and "cls" reply with no lines. "cls" is the single line that calls clear.
  for (const Case& k : cases) EXPECT_EQ(c.run(k.line), k.reply) << k.line;
  EXPECT_EQ(c.cleared.size(), 1u);
}

// Help gives a header and one "  name — description" line per listed command, using an em dash.
// The name part may carry its usage, as in "sv_cheats 0|1". Help never lists itself. Turning
// cheats on adds ten lines, going from 15 to 25.
TEST(ConsoleCommands, HelpListsSortedWithCheatsOnlyWhenEnabled) {
  Commands c;
  Lines off = c.run("help");
  ASSERT_EQ(off.size(), 1u + 15);
  EXPECT_EQ(off[0], "Available commands:");
  EXPECT_EQ(off[1], "  clear \u2014 Clear console output");
  EXPECT_EQ(off[2], "  clear_storage \u2014 Clear the stored settings");
  EXPECT_EQ(c.run("HELP"), off);
  EXPECT_THAT(off, ::testing::Contains("  sv_cheats 0|1 \u2014 Enable cheat commands"));
  EXPECT_THAT(off, ::testing::Contains("  rumble 0|1 \u2014 Gamepad rumble on or off"));
  EXPECT_THAT(off, ::testing::Not(::testing::Contains(::testing::HasSubstr("  help"))));

  c.run("sv_cheats 1");
  Lines on = c.run("help");
  ASSERT_EQ(on.size(), 1u + 25);
  EXPECT_THAT(on, ::testing::Contains("  impulse 101 \u2014 All weapon cores for the run"));
  EXPECT_THAT(on, ::testing::Contains("  hp <n> \u2014 Set player HP"));
  Lines names;
  // Takes the text from column 2 up to the next space, so "  impulse 101 — ..." yields "impulse"
  // and "  hp <n> — ..." yields "hp".
  for (size_t i = 1; i < on.size(); ++i) names.push_back(on[i].substr(2, on[i].find(' ', 2) - 2));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](auto& a, auto& b) { return localeLess(a, b); }));
  EXPECT_EQ(names.front(), "bfg9000");
  EXPECT_EQ(names.back(), "version");
}

// The order puts space before punctuation, punctuation before digits, and digits before letters.
// It ignores case ("apple" before "Banana") and is strict, so equal strings are not less.
TEST(ConsoleCommands, LocaleOrder) {
  EXPECT_TRUE(localeLess("clear", "clear_storage"));
  EXPECT_TRUE(localeLess("clear_storage", "cls"));
  EXPECT_TRUE(localeLess("a b", "a_b"));  // space before punctuation
  EXPECT_TRUE(localeLess("a_b", "a1"));   // punctuation before digits
  EXPECT_TRUE(localeLess("a9", "aa"));    // digits before letters
  EXPECT_TRUE(localeLess("apple", "Banana"));
  EXPECT_FALSE(localeLess("same", "same"));
}

// The count sits in the shared state, so the fourth reply goes on from the first three even on a
// new table. The fifth call draws the cow, and the sixth starts the replies over. Every call adds
// one, giving 6.
TEST(ConsoleCommands, CowLevelCountsAcrossTables) {
  Commands c;
  c.run("sv_cheats 1");
  Lines all;
  for (int i = 0; i < 3; ++i) all.push_back(c.run("thereisnocowlevel").at(0));
  c.table = createCommandRegistry();  // reopening rebuilds the table; the count stays
  all.push_back(c.run("thereisnocowlevel").at(0));
  EXPECT_THAT(all, ElementsAre("There is no cow level.", "There is still no cow level.",
                               "Seriously. No cow level.", "..."));
  EXPECT_THAT(c.run("thereisnocowlevel"),
              ElementsAre("Moo.", "        \\   ^__^", "         \\  (oo)\\_______",
                          "            (__)\\       )\\/\\", "               ||----w |",
                          "               ||     ||"));
  EXPECT_THAT(c.run("thereisnocowlevel"), ElementsAre("There is no cow level."));
  EXPECT_EQ(c.state.cowCount, 6);
}

// A handler that throws a std::exception replies "error: " plus its message. Any other thrown
// value replies "error: unknown failure". The table keeps working afterwards, and extra words
// after "boom" are just args.
TEST(ConsoleCommands, FailingHandlerRepliesError) {
  Commands c;
  // An entry is name, description, usage (empty here) and handler.
  c.table->add({"boom", "fails", "", [](const CommandArgs&, ConsoleContext&) -> CommandReply {
                  throw std::runtime_error("it broke");
                }});
  c.table->add({"mute2", "fails without a message", "",
                [](const CommandArgs&, ConsoleContext&) -> CommandReply { throw 42; }});
  EXPECT_THAT(c.run("boom now"), ElementsAre("error: it broke"));
  EXPECT_THAT(c.run("mute2"), ElementsAre("error: unknown failure"));
  EXPECT_THAT(c.run("version"), ElementsAre("Korvanite 1.1.0"));
}

// Integers, decimals, a leading dot, exponents and a 0x hex prefix are accepted. An incomplete
// exponent, "inf", "nan" and hex floats are rejected. The spelled-out "Infinity" gives positive
// infinity.
TEST(ConsoleCommands, ParseNumberLikeTheBrowser) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"2.9", 2.9},
               {"7", 7},
               {"-1", -1},
               {"x", std::nullopt},
               {"0", 0},
               {"1e2", 100},
               {".5", 0.5},
               {"0x10", 16},
               {"1e", std::nullopt},
               {"inf", std::nullopt},
               {"nan", std::nullopt},
               {"0x1p3", std::nullopt},
               {"Infinity", HUGE_VAL}};
  for (const Case& k : cases) EXPECT_EQ(parseNumber(k.text), k.value) << k.text;
}

// ---- over a run ---------------------------------------------------------------------------

namespace {

// The console is reset before and after each test, so no open state, log or history carries from
// one test to the next.
struct ConsoleRun : PlayFixture {
  GameConsole* console = nullptr;

  void SetUp() override {
    PlayFixture::SetUp();
    resetConsole();
    console = &initConsole(game);
  }
  void TearDown() override { resetConsole(); }
  // Submits a line directly, skipping key events, and returns its reply lines.
  Lines type(std::string_view line) { return console->typeLine(line); }
  // Sends one keydown through the game's input, as the platform would. The key text matters only
  // for keys like Backspace, never for what gets typed.
  void key(const std::string& code, const std::string& text, bool ctrl = false,
           bool repeat = false) {
    InputEvent e = InputEvent::keyDown(code, text, repeat);
    e.key.ctrl = ctrl;
    game.input().handle(e);
  }
  /// A key press and the text it types.
  void stroke(const std::string& code, const std::string& key, const std::string& text,
              bool repeat = false) {
    this->key(code, key, false, repeat);
    game.input().handle(InputEvent::textInput(text));
  }
  // The tick lets the close take effect before the test goes on.
  void closeConsole() {
    console->close();
    game.tick(16);
  }
};

}  // namespace

// Cases run in order, so a rejected line leaves the previous hp of 1. Fractions are cut toward
// zero (2.9 gives 2), values above the maximum of 3 are clamped, and negative or non-numeric
// values give the usage line.
TEST_F(ConsoleRun, HpTable) {
  type("sv_cheats 1");
  struct Case {
    const char* line;
    const char* reply;
    int hp;
  } cases[] = {
      {"hp 2.9", "hp 2", 2},         {"hp 7", "hp 3", 3},          {"hp 1", "hp 1", 1},
      {"hp -1", "usage: hp <n>", 1}, {"hp x", "usage: hp <n>", 1}, {"hp", "usage: hp <n>", 1},
  };
  for (const Case& k : cases) {
    EXPECT_THAT(type(k.line), ElementsAre(k.reply)) << k.line;
    EXPECT_EQ(play->playerHp, k.hp) << k.line;
  }
  // hp 0 is accepted and ends the run. After that, "kill" still replies "dead", and "pause"
  // replies "unpaused" because an ended run will not pause.
  EXPECT_FALSE(play->gameOver);
  EXPECT_THAT(type("hp 0"), ElementsAre("hp 0"));
  EXPECT_TRUE(play->gameOver) << "hp 0 ends the run";
  EXPECT_THAT(type("kill"), ElementsAre("dead"));
  EXPECT_THAT(type("pause"), ElementsAre("unpaused")) << "an ended run does not pause";
}

TEST_F(ConsoleRun, CheatsChangeThePlaySceneAndOutliveRuns) {
  EXPECT_THAT(type("god"), ElementsAre(std::string(CHEATS_DISABLED_REPLY)));
  EXPECT_FALSE(play->_consoleGod);
  type("sv_cheats 1");
  EXPECT_THAT(type("god"), ElementsAre("god on"));
  // God mode is a very long invulnerability of 1e9 ms, and turning it off zeroes the timer.
  EXPECT_DOUBLE_EQ(play->invulnMs, 1e9);
  EXPECT_THAT(type("god"), ElementsAre("god off"));
  EXPECT_DOUBLE_EQ(play->invulnMs, 0);

  // With 5000 ms elapsed and firerate running to 7000, give adds one 8000 ms duration to the end:
  // 15000. Multishot was not running, so it starts from now: 5000 + 8000 = 13000. The reply echoes
  // the argument in lower case. "shield" is not a buff and gets the usage line.
  play->elapsedMs = 5000;
  play->buffs.firerateUntil = 7000;
  EXPECT_THAT(type("give RATE"), ElementsAre("gave rate"));
  EXPECT_DOUBLE_EQ(play->buffs.firerateUntil, 15000) << "time left grows by one duration";
  EXPECT_THAT(type("give multi"), ElementsAre("gave multi"));
  EXPECT_DOUBLE_EQ(play->buffs.multishotUntil, 13000);
  EXPECT_THAT(type("give shield"), ElementsAre("usage: give ricochet|firerate|multishot"));

  // idkfa restores hp to the maximum of 3, turns god on, grants all cores and starts ricochet from
  // now (5000 + 8000).
  play->playerHp = 1;
  EXPECT_THAT(type("idkfa"), ElementsAre("Very happy ammo added."));
  EXPECT_EQ(play->playerHp, 3);
  EXPECT_TRUE(play->_consoleGod);
  EXPECT_TRUE(play->hasAllCores());
  EXPECT_DOUBLE_EQ(play->buffs.ricochetUntil, 13000);

  // Each mode gives its first reply, its pointer-to-member flag, and the different reply given
  // when it is already on.
  struct Mode {
    const char* line;
    bool PlayScene::*flag;
    const char* first;
    const char* again;
  } modes[] = {
      {"howdoyouturnthisthingon", &PlayScene::_consoleCarMode, "A red sports car appears.",
       "Already the fastest car in the hex."},
      {"Impulse 101", &PlayScene::_consoleArsenalMode, "Weapons loaded.",
       "Weapons already loaded."},
      {"bfg9000", &PlayScene::_consoleBfgMode, "BFG9000 activated.", "BFG9000 already online."},
  };
  for (const Mode& m : modes) {
    EXPECT_THAT(type(m.line), ElementsAre(m.first));
    EXPECT_TRUE(play->*m.flag);
    EXPECT_THAT(type(m.line), ElementsAre(m.again));
  }
  EXPECT_THAT(type("poweroverwhelming"), ElementsAre("Power overwhelming."));

  // Restart works with cheats off. After the tick, play is the fresh run: its buffs are zero, but
  // the console's mode flags and god carry over into it.
  type("sv_cheats 0");
  EXPECT_THAT(type("restart"), ElementsAre("restarting"));
  game.tick(16);
  EXPECT_DOUBLE_EQ(play->buffs.ricochetUntil, 0) << "a fresh run";
  for (const Mode& m : modes) EXPECT_TRUE(play->*m.flag) << m.line << " outlives the run";
  EXPECT_TRUE(play->_consoleGod);
  EXPECT_TRUE(play->hasBuff("ricochet")) << "the arsenal counts every buff as held";
  EXPECT_THAT(type("status"), ElementsAre("score 0", "hp 3/3", "level time 0s", "god on"));
}

// Quit replies at once, and the title is only started by the next tick, which creates the boot
// scene once. The play scene is gone after that, so status has no run to report.
TEST_F(ConsoleRun, QuitStartsTheTitle) {
  EXPECT_THAT(type("quit"), ElementsAre("title"));
  game.tick(16);
  EXPECT_EQ(boot->creates, 1);
  EXPECT_FALSE(game.scenes().isActive("play"));
  EXPECT_THAT(type("quit"), ElementsAre("already on title"));
  EXPECT_THAT(type("status"), ElementsAre("not in a run"));
  EXPECT_EQ(game.scenes().activeKeys().back(), "console") << "the console stays on top";
}

// Opening with the backquote holds the run. Elapsed time stays put over five ticks, physics is
// paused and the player's velocity reads 0. Closing and ticking resume it.
TEST_F(ConsoleRun, RunHoldsWhileOpenAndResumesAfter) {
  game.tick(16);
  const double before = play->elapsedMs;
  play->playerBody->velocity = {100, 0};
  key("Backquote", "`");
  EXPECT_TRUE(isConsoleOpen());
  for (int i = 0; i < 5; ++i) game.tick(16);
  EXPECT_DOUBLE_EQ(play->elapsedMs, before);
  EXPECT_TRUE(play->physics().isPaused());
  EXPECT_EQ(play->playerBody->velocity.x, 0);
  key("Backquote", "`");
  game.tick(16);
  EXPECT_FALSE(play->physics().isPaused());
  EXPECT_GT(play->elapsedMs, before);

  // Over a paused run the run stays paused after closing.
  play->isPaused = true;
  play->physics().pause();
  key("Backquote", "`");
  game.tick(16);
  key("Backquote", "`");
  game.tick(16);
  EXPECT_TRUE(play->isPaused);
  EXPECT_TRUE(play->physics().isPaused());
}

// The first tick after restart builds the new run, and the second lets the hold reach it. The new
// run is then held with its clock at 0.
TEST_F(ConsoleRun, RestartUnderTheOpenConsoleStaysHeld) {
  console->open();
  game.tick(16);
  type("restart");
  game.tick(16);  // the new run starts
  game.tick(16);  // and the gate holds it
  EXPECT_TRUE(play->_consolePaused);
  EXPECT_TRUE(play->physics().isPaused());
  EXPECT_DOUBLE_EQ(play->elapsedMs, 0);
}

// The key table works both ways. Closed, keys reach the keyboard state. Open, the console takes
// some keys and lets others through.
TEST_F(ConsoleRun, KeyTable) {
  auto& kb = game.input().keyboard;
  key("KeyW", "w");
  EXPECT_TRUE(kb.isDown("KeyW")) << "closed: keys reach the game";
  // A repeated backquote never toggles. The keyboard is then reset so the later isDown checks see
  // only the toggling press.
  key("Backquote", "`", false, true);
  EXPECT_FALSE(console->isOpen()) << "a repeat does not toggle";
  kb.resetAll();
  stroke("Backquote", "`", "`");
  ASSERT_TRUE(console->isOpen());
  EXPECT_FALSE(kb.isDown("Backquote")) << "the toggle is consumed";
  EXPECT_EQ(console->input, "") << "and types nothing";

  // Keystrokes as the platform gives them, the last two on a German layout: the text typed
  // is the text event's, never the key's as well.
  struct Stroke {
    const char *code, *key, *text;
    bool repeat;
  } strokes[] = {{"KeyH", "H", "H", false},
                 {"KeyI", "i", "i", false},
                 {"Space", " ", " ", false},
                 {"Backquote", "`", "`", true},
                 {"Semicolon", "Unidentified", "ö", false},
                 {"Digit2", "@", "\"", false}};
  // The repeated backquote types "`" because it does not toggle. "ö" comes from the text event
  // although the key reads "Unidentified", and Digit2 types the quote, not "@".
  for (const Stroke& k : strokes) stroke(k.code, k.key, k.text, k.repeat);
  EXPECT_EQ(console->input, "Hi `ö\"");
  key("Backspace", "Backspace");
  EXPECT_EQ(console->input, "Hi `ö");
  // Backspace removes a whole UTF-8 character: "ö" is two bytes and goes in one press.
  key("Backspace", "Backspace");
  EXPECT_EQ(console->input, "Hi `") << "a two-byte character goes in one step";

  struct Case {
    const char* code;
    const char* key;
    bool ctrl;
    bool consumed;
  } cases[] = {
      {"ArrowLeft", "ArrowLeft", false, true},
      {"ShiftLeft", "Shift", false, true},
      {"KeyW", "w", true, true},
      {"KeyC", "c", true, false},
      {"F2", "F2", false, false},
      {"Tab", "Tab", false, false},
  };
  // Each case starts from a reset keyboard, so isDown shows only whether this press got through.
  // Arrows, Shift and Ctrl+W are taken, while Ctrl+C, F2 and Tab pass through. None of them edits
  // the input.
  for (const Case& k : cases) {
    kb.resetAll();
    const std::string before = console->input;
    key(k.code, k.key, k.ctrl);
    EXPECT_EQ(kb.isDown(k.code), !k.consumed) << k.code;
    EXPECT_EQ(console->input, before) << k.code;
  }
  // While open the game gets no typed text.
  int texts = 0;
  // The game's text signal must not fire. The "x" goes to the console input instead, which the
  // Escape check below sees.
  game.input().text.connect([&](const KeyEventInfo&) { ++texts; });
  game.input().handle(InputEvent::textInput("x"));
  EXPECT_EQ(texts, 0);

  // Escape closes but keeps the unfinished input. A second Escape, with the console closed,
  // belongs to the game.
  key("Escape", "Escape");
  EXPECT_FALSE(console->isOpen());
  EXPECT_EQ(console->input, "Hi `x") << "the typed line waits for the next opening";
  key("Escape", "Escape");
  EXPECT_TRUE(kb.isDown("Escape")) << "closed: Escape is the game's";
}

TEST_F(ConsoleRun, EnterSubmitsAndLogsThePrompt) {
  console->open();
  // Builds each key code as "Key" plus the upper-case ASCII letter, so "h" becomes "KeyH".
  for (const char* ch : {"h", "e", "l", "p"}) stroke(std::string("Key") + char(ch[0] - 32), ch, ch);
  // Enter logs the line behind "]", then logs the reply, empties the input and adds the line to
  // history.
  key("Enter", "Enter");
  ASSERT_GE(console->lines.size(), 3u);
  EXPECT_EQ(console->lines[0], CONSOLE_BANNER);
  EXPECT_EQ(console->lines[1], "]help");
  EXPECT_EQ(console->lines[2], "Available commands:");
  EXPECT_EQ(console->input, "");
  EXPECT_THAT(console->history, ElementsAre("help"));

  console->close();
  console->open();
  EXPECT_EQ(console->lines[0], CONSOLE_BANNER);
  EXPECT_EQ(console->lines[1], "]help") << "the banner shows once";
  // After clear, reopening logs the banner again as the single line. Reopening over existing lines
  // did not repeat it.
  type("clear");
  EXPECT_TRUE(console->lines.empty());
  console->close();
  console->open();
  EXPECT_THAT(console->lines, ElementsAre(std::string(CONSOLE_BANNER)));
}

// Duplicate lines are all kept in history. Index -1 means the draft is being edited. The first
// ArrowUp saves "half" and goes to the newest entry (index 2), and going up stops at 0. Going down
// past the newest entry restores the draft and stays at -1.
TEST_F(ConsoleRun, HistoryRestoresTheDraft) {
  console->open();
  for (const char* l : {"echo one", "echo two", "echo one"}) type(l);
  console->input = "half";
  struct Step {
    const char* code;
    const char* input;
    int index;
  } steps[] = {
      {"ArrowUp", "echo one", 2}, {"ArrowUp", "echo two", 1},   {"ArrowUp", "echo one", 0},
      {"ArrowUp", "echo one", 0}, {"ArrowDown", "echo two", 1}, {"ArrowDown", "echo one", 2},
      {"ArrowDown", "half", -1},  {"ArrowDown", "half", -1},
  };
  for (const Step& s : steps) {
    key(s.code, s.code);
    EXPECT_EQ(console->input, s.input) << s.code;
    EXPECT_EQ(console->historyIndex, s.index) << s.code;
  }
}

TEST_F(ConsoleRun, ScrollBackAndPanel) {
  console->open();
  game.tick(16);  // the console scene starts and binds
  // The log keeps at most 250 lines. The banner plus 250 lines is 251, so the banner is dropped.
  for (int i = 1; i <= 250; ++i) console->log("line " + std::to_string(i));
  EXPECT_EQ(console->lines.size(), 250u);
  EXPECT_EQ(console->lines.front(), "line 1") << "the banner was the 251st line";
  console->log("a\nb");
  EXPECT_EQ(console->lines.front(), "line 3");
  EXPECT_EQ(console->lines.back(), "b");

  // 720 px view: panel 302 px, 14 lines.
  const int visible = visibleLineCount(720);
  EXPECT_EQ(visible, 14);
  // Each PageUp scrolls five lines. The offset is clamped at 250 - 14 = 236, and PageDown brings
  // it back to 0.
  for (int i = 0; i < 5; ++i) key("PageUp", "PageUp");
  EXPECT_EQ(console->scrollOffset, 25);
  for (int i = 0; i < 60; ++i) key("PageUp", "PageUp");
  EXPECT_EQ(console->scrollOffset, 250 - visible) << "never past the oldest line";
  for (int i = 0; i < 60; ++i) key("PageDown", "PageDown");
  EXPECT_EQ(console->scrollOffset, 0);
  key("PageUp", "PageUp");
  type("echo hi");
  EXPECT_EQ(console->scrollOffset, 0) << "a submission jumps back to the newest line";

  // The panel: background, separator, the newest lines and the input line with its cursor.
  console->input = "abc";
  console->render();
  auto& kids = console->ui->children().sorted();
  ASSERT_EQ(kids.size(), 2u + visible + 1);
  auto* panel = dynamic_cast<Rectangle*>(kids[0]);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->height, 302);
  EXPECT_EQ(panel->width, 960);
  // The separator sits on the panel's last pixel row, 302 - 1.
  EXPECT_EQ(dynamic_cast<Rectangle*>(kids[1])->y, 301);
  auto* last = dynamic_cast<Text*>(kids[1 + visible]);
  EXPECT_EQ(last->text(), "hi");
  // The newest line takes the last slot: lines start at y 10 with an 18 px step, so 10 + 18 * 13 =
  // 244.
  EXPECT_EQ(last->y, 10 + 18 * (visible - 1));
  auto* inputLine = dynamic_cast<Text*>(kids.back());
  // The input line shows "]" then the input then a "_" cursor, placed 10 + 18 above the panel's
  // lower edge: 274.
  EXPECT_EQ(inputLine->text(), "]abc_");
  EXPECT_EQ(inputLine->y, 302 - 10 - 18);
  EXPECT_EQ(console->ui->depth(), 1000);
}

// The counts fit a panel of floor(height * 0.42), less 38 px for the paddings and the input line,
// in 18 px rows, with at least 4. For example, 720 gives a panel of 302, and (302 - 38) / 18 =
// 14.6, so 14. At 100 the formula goes below 4 and the minimum applies.
TEST(ConsolePanel, VisibleLinesAtAnySize) {
  struct Case {
    double height;
    int lines;
  } cases[] = {{240, 4}, {100, 4}, {720, 14}, {1080, 23}, {480, 9}};
  for (auto c : cases) EXPECT_EQ(visibleLineCount(c.height), c.lines) << c.height;
}

// The panel is 42% of the view, whole pixels down; the separator and the input line sit on
// its lower edge at every height, the float-prone ones (600, 150, 1200, ...) included.
TEST_F(ConsoleRun, PanelHeightFollowsTheView) {
  struct Case {
    int view, panel;
  } cases[] = {{240, 100}, {150, 63},   {300, 126},  {600, 252},
               {720, 302}, {1200, 504}, {2350, 987}, {2400, 1008}};
  console->open();
  // Each resize is followed by a tick so the console rebuilds its panel. An expected height is the
  // view times 0.42 rounded down, e.g. 150 * 0.42 = 63 and 2350 * 0.42 = 987.
  for (const Case& c : cases) {
    platform->resize(320, c.view);
    game.tick(16);
    ASSERT_TRUE(console->ui) << c.view;
    auto& kids = console->ui->children().sorted();
    EXPECT_EQ(dynamic_cast<Rectangle*>(kids[0])->height, c.panel) << c.view;
    EXPECT_EQ(dynamic_cast<Rectangle*>(kids[1])->y, c.panel - 1) << c.view;
    EXPECT_EQ(dynamic_cast<Text*>(kids.back())->y, c.panel - 10 - 18) << c.view;
  }
}

// While a prompt's text field is open, the backquote and its text belong to the field, so the
// console stays shut. Once Enter answers the prompt, the key toggles the console again.
TEST_F(ConsoleRun, BackquoteInATextFieldIsTheFields) {
  PromptDialog prompt(game);
  HostServices host;
  host.prompt = &prompt;
  // Registers the game and a host holding the prompt so the console can see the field. The globals
  // are set back to null at the end for later tests.
  setGlobals(&game, &host);
  std::optional<std::string> answer;
  prompt.open("Callsign", "", [&](std::optional<std::string> a) { answer = a; });
  key("Backquote", "`");
  game.input().handle(InputEvent::textInput("`"));
  EXPECT_FALSE(console->isOpen());
  EXPECT_EQ(prompt.text(), "`");
  key("Enter", "Enter");
  EXPECT_EQ(answer, "`");
  key("Backquote", "`");
  EXPECT_TRUE(console->isOpen()) << "with the field gone the key toggles again";
  setGlobals(nullptr, nullptr);
}
