// The headless runner's script language: one command a line, `#` starts a comment.
// Parsing checks every line before anything runs, so a bad script does nothing.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace korv {

struct ScriptCommand {
  int line = 0;                    ///< 1-based line number in the script
  std::string name;                ///< e.g. "frames", "key down", "store set", "test enemy"
  std::vector<std::string> args;   ///< the words after the name
  std::string rest;                ///< the raw text after the name (for text-like arguments)
};

struct ScriptError {
  int line = 0;
  std::string message;
};

/// Test-only commands ("test ...") are validated by whoever handles them; the parser only
/// checks that they have a subcommand.
std::vector<ScriptCommand> parseScript(const std::string& text, std::optional<ScriptError>& error);

}  // namespace korv
