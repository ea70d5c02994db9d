// Console commands: the line parser, the command table with its cheat gate, and running one
// submitted line to the lines it replies. The commands themselves are registered by
// createCommandRegistry (command_table.cpp).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class Game;
class PlayScene;

/// Console state that outlives the command table (rebuilt at every opening); lost at exit.
struct ConsoleProgramState {
  bool cheatsEnabled = false;  ///< set and cleared by sv_cheats only
  int cowCount = 0;            ///< times thereisnocowlevel has run
  long long cheatsRun = 0;     ///< cheat commands let through the gate
};

/// What commands reach the game through.
struct ConsoleContext {
  std::function<void(const std::string&)> log;
  std::function<void()> clear;
  Game* game = nullptr;
  /// The play scene while it runs, else null (the title screen, say).
  std::function<PlayScene*()> getPlayScene;
  ConsoleProgramState* state = nullptr;
};

using CommandArgs = std::vector<std::string>;
/// Each text is one logged line; empty for no reply.
using CommandReply = std::vector<std::string>;
/// Throws to fail: the console logs "error: " and the message.
using CommandHandler = std::function<CommandReply(const CommandArgs&, ConsoleContext&)>;

struct ConsoleCommand {
  std::string name;  ///< lower case; may hold a space ("impulse 101")
  std::string description;
  std::string usage;  ///< may be empty
  CommandHandler handler;
  bool cheat = false;
};

/// Commands in registration order.
class CommandTable {
 public:
  /// Adds a command; a cheat's handler is wrapped in the cheat gate.
  void add(ConsoleCommand command);
  const ConsoleCommand* find(std::string_view name) const;
  const std::vector<ConsoleCommand>& all() const { return commands_; }

 private:
  std::vector<ConsoleCommand> commands_;
};

inline constexpr std::string_view CHEATS_DISABLED_REPLY = "cheats disabled; use sv_cheats 1";

/// The line trimmed and split at runs of white space.
std::vector<std::string> splitWords(std::string_view line);

struct CommandMatch {
  std::string name;
  CommandArgs args;  ///< the remaining words, case kept
};
/// The longest run of leading words (joined by single spaces, lower-cased) naming a command.
std::optional<CommandMatch> matchCommand(const std::vector<std::string>& words,
                                         const CommandTable& table);

/// Runs one line: its reply lines, "unknown command: …" or "error: …".
std::vector<std::string> runCommandLine(std::string_view line, const CommandTable& table,
                                        ConsoleContext& ctx);

/// Names in locale order: spaces before punctuation before digits before letters, letters
/// without regard to case first.
bool localeLess(std::string_view a, std::string_view b);

/// "Available commands:" and one line per listed command, sorted by name.
std::vector<std::string> helpLines(const CommandTable& table, bool cheatsEnabled);

/// The console's command table, in registration order.
std::unique_ptr<CommandTable> createCommandRegistry();

}  // namespace korv
