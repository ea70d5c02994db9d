// Script parsing and per-command argument checks.
#include "app/script.h"

#include <charconv>
#include <map>
#include <sstream>

namespace korv {
namespace {

// Opt kinds may be absent; Text and Words take whatever is left and end the check.
enum class Arg { Int, Num, Word, Text, OptWord, OptInt, Words };

// Command name -> expected arguments. Text takes the rest of the line (may be empty).
const std::map<std::string, std::vector<Arg>>& commandTable() {
  // Names with a space are matched against a line's first two words.
  static const std::map<std::string, std::vector<Arg>> table = {
      {"frames", {Arg::Int}},           {"ms", {Arg::Num}},
      {"key down", {Arg::Word}},        {"key up", {Arg::Word}},
      {"key press", {Arg::Word}},       {"text", {Arg::Text}},
      {"pointer move", {Arg::Num, Arg::Num}}, {"pointer down", {Arg::Num, Arg::Num}},
      {"pointer up", {Arg::Num, Arg::Num}},   {"pad connect", {Arg::OptInt}},
      {"pad disconnect", {}},           {"pad button", {Arg::Int, Arg::Num}},
      {"pad axis", {Arg::Int, Arg::Num}}, {"resize", {Arg::Int, Arg::Int}},
      {"fullscreen", {}},               {"prompt answer", {Arg::Text}},
      {"prompt cancel", {}},            {"store set", {Arg::Word, Arg::Text}},
      {"store clear", {}},              {"scene start", {Arg::Word}},
      {"console", {Arg::Text}},         {"dump", {Arg::OptWord}},
      {"screenshot", {Arg::Word}},      {"audio", {Arg::Word}},
      {"settle", {Arg::OptInt}},        {"test", {Arg::Word, Arg::Words}},
      {"stats", {}},                    {"focus lost", {}},
      {"flash start", {}},              {"flash stop", {}},
  };
  return table;
}

std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// from_chars has to consume the whole word, so "12x", "+5" and the empty string fail, and "1e3"
// passes only as a non-integer.
bool isNumber(const std::string& s, bool integer) {
  double d;
  long long i;
  const char* end = s.data() + s.size();
  if (integer) {
    auto [p, ec] = std::from_chars(s.data(), end, i);
    return ec == std::errc() && p == end;
  }
  auto [p, ec] = std::from_chars(s.data(), end, d);
  return ec == std::errc() && p == end;
}

std::string trim(const std::string& s) {
  // Only space, tab and CR are trimmed; other white space is left for splitWords to drop.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Checks `words` against the expected kinds; returns an empty string when fine.
std::string checkArgs(const std::vector<Arg>& kinds, const std::vector<std::string>& words) {
  size_t w = 0;
  for (Arg k : kinds) {
    // Optional kinds may run out of words without an error.
    bool optional = k == Arg::OptWord || k == Arg::OptInt || k == Arg::Words || k == Arg::Text;
    if (w >= words.size()) {
      if (optional) return "";
      return "missing argument";
    }
    // Text and Words accept every remaining word, so nothing after them counts as too many.
    if (k == Arg::Text || k == Arg::Words) return "";
    if ((k == Arg::Int || k == Arg::OptInt) && !isNumber(words[w], true))
      return "'" + words[w] + "' is not a whole number";
    if (k == Arg::Num && !isNumber(words[w], false)) return "'" + words[w] + "' is not a number";
    ++w;
  }
  // Leftover words are an error: "frames 5 6" has too many arguments.
  return w < words.size() ? "too many arguments" : "";
}

}  // namespace

std::vector<ScriptCommand> parseScript(const std::string& text, std::optional<ScriptError>& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto words = splitWords(line);
    if (words.empty()) continue;  // white space the trim keeps, such as a vertical tab
    // Two-word names first ("key down"), then one-word ones ("frames").
    const auto& table = commandTable();
    std::string name;
    size_t used = 0;
    // The two-word name wins: "key down A" is "key down", while "frames 10" falls back to the
    // one-word "frames".
    if (words.size() >= 2 && table.count(words[0] + " " + words[1])) {
      name = words[0] + " " + words[1], used = 2;
    } else if (table.count(words[0])) {
      name = words[0], used = 1;
    } else {
      error = ScriptError{lineNo, "unknown command '" + line + "'"};
      // Any bad line discards every command parsed so far.
      return {};
    }
    ScriptCommand cmd{lineNo, name, {words.begin() + used, words.end()}, ""};
    // The raw rest of the line keeps spacing for text arguments.
    size_t pos = 0;
    for (size_t i = 0; i < used; ++i) {
      // Each name word is searched for from the end of the previous one, so pos ends just after
      // the name; "text  a  b" keeps "a  b" with its inner spacing.
      pos = line.find(words[i], pos) + words[i].size();
    }
    cmd.rest = trim(line.substr(pos));
    std::string problem = checkArgs(table.at(name), cmd.args);
    if (!problem.empty()) {
      error = ScriptError{lineNo, name + ": " + problem};
      return {};
    }
    out.push_back(std::move(cmd));
  }
  return out;
}

}  // namespace korv
