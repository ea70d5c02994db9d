// The console object: scroll-back, history, opening and closing, submitting a line, and the
// key listener that sees every key before the scenes.
#include "game/console/game_console.h"

#include <algorithm>
#include <utility>

#include "engine/core/utf8.h"
#include "engine/input/input_event.h"
#include "engine/input/input_system.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "game/utils/text.h"
#include "host/host.h"
#include "host/prompt.h"

namespace korv {
namespace {

// This is the one console. initConsole creates it, resetConsole destroys it, and gameConsole reads
// it.
std::unique_ptr<GameConsole> g_console;

// Keys the game would act on; kept from it while the console is open.
bool isSwallowed(const std::string& code) {
  static constexpr std::string_view kCodes[] = {"Space", "KeyW", "KeyA", "KeyS",      "KeyD",
                                                "KeyR",  "KeyM", "KeyF", "ShiftLeft", "ShiftRight"};
  // Any code starting with "Arrow" counts, plus the exact codes in the list. This only matters for
  // keys that reach the final branch of onGlobalKeydown.
  return code.rfind("Arrow", 0) == 0 ||
         std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

}  // namespace

GameConsole::GameConsole(Game& g) : game(g), commands(createCommandRegistry()) {
  // The hook keeps its own share of the alive flag. Once the destructor clears it, the && stops
  // before `this` is touched, and the key passes through.
  game.input().addKeyHook(
      [this, alive = alive_](const KeyEventInfo& e) { return *alive && onGlobalKeydown(e); });
}

GameConsole::~GameConsole() {
  *alive_ = false;
}

// The text is split on '\n' and a trailing '\r' is dropped from each piece. Empty pieces are kept,
// so "a\n" adds "a" and "". Past the limit the oldest lines go first: 260 lines with a limit of
// 250 drops 10.
void GameConsole::log(std::string_view text) {
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.size() > CONSOLE_STYLE.maxLines)
    lines.erase(lines.begin(), lines.end() - static_cast<long>(CONSOLE_STYLE.maxLines));
  if (openState) render();
}

void GameConsole::clear() {
  lines.clear();
  scrollOffset = 0;
  if (openState) render();
}

void GameConsole::toggle() {
  if (openState)
    close();
  else
    open();
}

// Each open resets scrolling and history browsing and builds a fresh command table. The banner is
// logged only into empty scroll-back, and the scene is added once.
void GameConsole::open() {
  if (openState) return;
  openState = true;
  scrollOffset = 0;
  historyIndex = -1;
  inputDraft = input;
  commands = createCommandRegistry();
  if (lines.empty()) log(CONSOLE_BANNER);
  SceneManager& scenes = game.scenes();
  if (!scenes.get("console")) {
    scenes.add(std::make_unique<ConsoleScene>());
    scenes.keepOnTop("console");
  }
  // Requests apply at the next step, so a stop asked for this frame may still be pending.
  scenes.run("console");
  scenes.bringToTop("console");
  // While no scene is bound this draws nothing; attachScene draws once ConsoleScene is created.
  render();
}

// The UI and binding are dropped here at once, without waiting for the scene's shutdown.
void GameConsole::close() {
  if (!openState) return;
  openState = false;
  inputDraft = input;
  game.scenes().stop("console");
  clearUi();
  boundScene = nullptr;
}

bool GameConsole::inField() const {
  const HostServices& host = hostServices();
  return host.prompt && host.prompt->isOpen();
}

bool GameConsole::onGlobalKeydown(const KeyEventInfo& e) {
  // While the host's prompt field is open, the console gives every key to it, including the
  // backquote.
  const bool field = inField();
  if (e.isText()) return onText(e.text, field);
  // The text of the toggling keystroke comes before any other key event.
  dropToggleText_ = false;
  if (e.isUp()) return false;
  // Repeats are ignored, so holding the backquote does not open and close the console over and
  // over.
  if (e.code == "Backquote" && !e.repeat) {
    if (field) return false;
    toggle();
    // The flag makes onText eat the backquote character that follows this key.
    dropToggleText_ = true;
    return true;
  }
  if (!openState || field) return false;
  if (e.code == "Escape") {
    close();
  } else if (e.code == "Enter") {
    submitInput();
  } else if (e.code == "Backspace") {
    popUtf8(input);
    render();
  } else if (e.code == "ArrowUp") {
    historyUp();
  } else if (e.code == "ArrowDown") {
    historyDown();
  } else if (e.code == "PageUp") {
    // PageUp adds an unclamped 5; render then limits the value to the available scroll-back.
    scrollOffset += 5;
    render();
  } else if (e.code == "PageDown") {
    scrollOffset = std::max(0, scrollOffset - 5);
    render();
  } else if (isOneUtf8Char(e.key) && !e.ctrl && !e.meta && !e.alt) {
    // A character key: what it types arrives as a text event, in the keyboard's layout.
  } else {
    // Keys outside the list, with no modifiers checked, return false, so the game still sees them.
    return isSwallowed(e.code);
  }
  return true;
}

bool GameConsole::onText(const std::string& text, bool field) {
  // The flag is read and cleared in one step, so only the first text event after a toggle is
  // dropped, even when the console is closed.
  const bool toggleText = std::exchange(dropToggleText_, false);
  if (!openState || field) return false;
  if (toggleText) return true;
  input += text;
  render();
  return true;
}

// The first press saves the typed line and jumps to the newest entry. Later presses step older and
// stop at the oldest.
void GameConsole::historyUp() {
  if (history.empty()) return;
  if (historyIndex == -1) {
    inputDraft = input;
    historyIndex = static_cast<int>(history.size()) - 1;
  } else {
    historyIndex = std::max(0, historyIndex - 1);
  }
  input = history[historyIndex];
  render();
}

// Stepping past the newest entry restores the saved line and ends browsing.
void GameConsole::historyDown() {
  if (historyIndex == -1) return;
  ++historyIndex;
  if (historyIndex >= static_cast<int>(history.size())) {
    historyIndex = -1;
    input = inputDraft;
  } else {
    input = history[historyIndex];
  }
  render();
}

std::vector<std::string> GameConsole::submitInput() {
  const std::string line(trimText(input));
  std::vector<std::string> out;
  // A blank or all-space line logs and runs nothing, but still clears the input. Repeated lines
  // all go into history.
  if (!line.empty()) {
    log(std::string(CONSOLE_STYLE.prompt) + line);
    history.push_back(line);
    historyIndex = -1;
    inputDraft.clear();
    ConsoleContext context = ctx();
    out = runCommandLine(line, *commands, context);
    for (const std::string& reply : out) log(reply);
  }
  input.clear();
  scrollOffset = 0;
  render();
  return out;
}

std::vector<std::string> GameConsole::typeLine(std::string_view line) {
  open();
  // The line is added to whatever is already typed, as if typed after it.
  input += line;
  return submitInput();
}

ConsoleContext GameConsole::ctx() {
  ConsoleContext c;
  c.log = [this](const std::string& text) { log(text); };
  c.clear = [this] { clear(); };
  c.game = &game;
  c.getPlayScene = [this]() -> PlayScene* {
    if (!game.scenes().isActive("play")) return nullptr;
    return static_cast<PlayScene*>(game.scenes().get("play"));
  };
  c.state = &state;
  return c;
}

// After the first call, the existing console is returned whatever game is passed.
GameConsole& initConsole(Game& game) {
  if (!g_console) g_console = std::make_unique<GameConsole>(game);
  return *g_console;
}

void resetConsole() {
  g_console.reset();
}

GameConsole* gameConsole() {
  return g_console.get();
}

bool isConsoleOpen() {
  return g_console && g_console->isOpen();
}

}  // namespace korv
