// The headless runner's script: parsed and checked whole, or refused with the line at fault.
#include <algorithm>
#include <string>

#include "app/script.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<ScriptError> error;
  auto commands = parseScript(text, error);
  // n newlines make n + 1 lines: "a\nb\n" counts 3, so an error may name the empty line after the
  // final newline.
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (error) {
    fuzz::check(commands.empty(), "a refused script kept commands");
    fuzz::check(error->line >= 1 && error->line <= lines, "an error names no line of the script");
    return 0;
  }
  int last = 0;
  for (const ScriptCommand& c : commands) {
    fuzz::check(c.line > last && c.line <= lines, "commands are out of line order");
    fuzz::check(!c.name.empty(), "a command without a name");
    last = c.line;
  }
  return 0;
}
