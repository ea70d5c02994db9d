// GameConsole: the drop-down developer console, one for the whole program. It owns the
// scroll-back, the typed line and its history, hears every key before the scenes (through a
// global key hook) and draws its panel into ConsoleScene, which runs on top of every scene.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/text_object.h"
#include "engine/scene/scene.h"
#include "game/balance/palette.h"
#include "game/console/commands.h"

namespace korv {

class Container;
struct HostServices;
struct KeyEventInfo;

struct ConsoleStyle {
  Rgb bg = 0x0A120A;
  float bgAlpha = 0.9f;
  Rgb text = 0x7CFC7C;
  std::string_view fontFamily = "\"Share Tech Mono\", \"Courier New\", monospace";
  float fontSize = 15;        ///< px
  float lineHeight = 18;      ///< px from one line to the next
  float pad = 10;             ///< px, inner margin
  double heightRatio = 0.42;  ///< panel height over view height
  size_t maxLines = 250;      ///< scroll-back limit
  std::string_view prompt = "]";
  Rgb separator = 0x3D6A3D;
  float separatorAlpha = 0.9f;
  float separatorHeight = 2;  ///< px
};
inline constexpr ConsoleStyle CONSOLE_STYLE{};

inline constexpr std::string_view CONSOLE_BANNER =
    "Korvanite console \u2014 type \"help\" for commands";

/// The panel's height (px) over a view this tall (px).
double consolePanelHeight(double viewHeight, const ConsoleStyle& style = CONSOLE_STYLE);
/// Lines that fit in the panel of a view this tall (px); at least 4.
int visibleLineCount(double viewHeight, const ConsoleStyle& style = CONSOLE_STYLE);

/// The scene the console draws into (key `console`).
class ConsoleScene : public Scene {
 public:
  ConsoleScene() : Scene("console") {}
  void create() override;
};

class GameConsole {
 public:
  explicit GameConsole(Game& game);
  ~GameConsole();
  GameConsole(const GameConsole&) = delete;
  GameConsole& operator=(const GameConsole&) = delete;

  bool isOpen() const { return openState; }
  /// Appends each line of the text; the oldest lines go past the limit.
  void log(std::string_view text);
  void clear();
  void toggle();
  void open();
  void close();

  void attachScene(Scene& scene);
  void detachScene(Scene& scene);

  /// The key table, and typed text: true when the event is consumed (the game never sees it).
  bool onGlobalKeydown(const KeyEventInfo& e);
  void historyUp();
  void historyDown();
  /// Runs the typed line; returns what the command replied.
  std::vector<std::string> submitInput();
  /// Opens the console when needed, types `line` and submits it, as a player would.
  std::vector<std::string> typeLine(std::string_view line);
  void render();
  void clearUi();
  ConsoleContext ctx();

  Game& game;
  bool openState = false;
  std::vector<std::string> lines;  ///< scroll-back, oldest first
  std::string input;               ///< the line being typed
  std::string inputDraft;          ///< the typed line kept while browsing history
  std::vector<std::string> history;
  int historyIndex = -1;  ///< -1 when not browsing
  int scrollOffset = 0;   ///< lines scrolled back from the newest
  Scene* boundScene = nullptr;
  Container* ui = nullptr;
  std::unique_ptr<CommandTable> commands;
  ConsoleProgramState state;

 private:
  bool inField() const;
  bool onText(const std::string& text, bool field);
  bool dropToggleText_ = false;  ///< the backquote that opened the console types nothing
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  ///< read by the key hook
};

/// Creates the console once (later calls for the same game return the same one).
GameConsole& initConsole(Game& game);
/// The console, or null before initConsole.
GameConsole* gameConsole();
/// True while the console exists and is open.
bool isConsoleOpen();
/// Forgets the console, for a game launched afresh.
void resetConsole();
/// Start-up: the console, the runner's `console LINE` and the console's dump section.
void launchConsole(Game& game, HostServices& host);

}  // namespace korv
