// The console's line parser, command lookup, cheat gate, help listing and line runner.
#include "game/console/commands.h"

#include <algorithm>
#include <exception>
#include <tuple>

#include "game/utils/text.h"

namespace korv {

// A cheat's handler is replaced by a wrapper. With a null state or cheats off, it replies
// CHEATS_DISABLED_REPLY without running the command. Otherwise it counts the run in cheatsRun and
// passes the arguments through unchanged.
void CommandTable::add(ConsoleCommand command) {
  if (command.cheat) {
    command.handler = [inner = std::move(command.handler)](const CommandArgs& args,
                                                           ConsoleContext& ctx) -> CommandReply {
      if (!ctx.state || !ctx.state->cheatsEnabled) return {std::string(CHEATS_DISABLED_REPLY)};
      ++ctx.state->cheatsRun;
      return inner(args, ctx);
    };
  }
  commands_.push_back(std::move(command));
}

// A linear, exact and case-sensitive search; with duplicate names, the one registered first wins.
const ConsoleCommand* CommandTable::find(std::string_view name) const {
  for (const ConsoleCommand& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isAsciiSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isAsciiSpace(line[i])) ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// The longest run of words is tried first. For ["Impulse","101","x"], "impulse 101 x" fails,
// "impulse 101" matches, and args become ["x"]. An empty word list skips the loop and gives none.
std::optional<CommandMatch> matchCommand(const std::vector<std::string>& words,
                                         const CommandTable& table) {
  for (size_t n = words.size(); n >= 1; --n) {
    std::string name = words[0];
    for (size_t i = 1; i < n; ++i) name += " " + words[i];
    name = asciiLower(name);
    if (table.find(name)) return CommandMatch{name, CommandArgs(words.begin() + n, words.end())};
  }
  return std::nullopt;
}

std::vector<std::string> runCommandLine(std::string_view line, const CommandTable& table,
                                        ConsoleContext& ctx) {
  std::vector<std::string> words = splitWords(line);
  if (words.empty()) return {};
  std::optional<CommandMatch> match = matchCommand(words, table);
  // The first word is echoed with its case kept.
  if (!match) return {"unknown command: " + words[0]};
  try {
    // An exception from a handler becomes a single reply line. An empty message, or a throw that
    // is not a std::exception, gives "unknown failure".
    return table.find(match->name)->handler(match->args, ctx);
  } catch (const std::exception& e) {
    std::string what = e.what();
    return {"error: " + (what.empty() ? std::string("unknown failure") : what)};
  } catch (...) {
    return {"error: unknown failure"};
  }
}

namespace {

// Collation class of a character: white space, punctuation, digits, letters (and the rest).
int charClass(unsigned char c) {
  if (isAsciiSpace(static_cast<char>(c))) return 0;
  if (c >= '0' && c <= '9') return 2;
  // Bytes at 0x80 and above count as letters, so multi-byte UTF-8 text sorts with the letters.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) return 3;
  return 1;
}

}  // namespace

// Each character becomes a (class, lower-cased char) pair, and the pair lists are compared
// lexicographically, so a prefix sorts first: "clear" comes before "clear_storage", which comes
// before "cls". On a tie, a > b puts lower case first, because 'a' > 'A'.
bool localeLess(std::string_view a, std::string_view b) {
  auto key = [](std::string_view s) {
    std::vector<std::tuple<int, char>> k;
    for (char c : s)
      k.emplace_back(charClass(static_cast<unsigned char>(c)), asciiLower({&c, 1})[0]);
    return k;
  };
  auto ka = key(a), kb = key(b);
  if (ka != kb) return ka < kb;
  return a > b;  // same letters: lower case first
}

// The help entry never lists itself, and cheats appear only while they are enabled.
std::vector<std::string> helpLines(const CommandTable& table, bool cheatsEnabled) {
  std::vector<const ConsoleCommand*> listed;
  for (const ConsoleCommand& c : table.all())
    if (c.name != "help" && (cheatsEnabled || !c.cheat)) listed.push_back(&c);
  std::stable_sort(listed.begin(), listed.end(),
                   [](auto* x, auto* y) { return localeLess(x->name, y->name); });
  std::vector<std::string> out{"Available commands:"};
  for (const ConsoleCommand* c : listed) {
    std::string line = "  " + c->name;
    if (!c->usage.empty()) line += " " + c->usage;
    out.push_back(line + " \u2014 " + c->description);
  }
  return out;
}

}  // namespace korv
