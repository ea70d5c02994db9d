// The Windows process boundary: UTF-8 <-> UTF-16, command-line quoting, the parent's console.
#pragma once
#ifdef _WIN32
#include <string>
#include <vector>

#include "engine/core/utf8_path.h"

namespace korv {

/// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring quoteArgument(const std::wstring& arg);
/// This program's path and a command line that starts it with `args`; false when the path is
/// not known.
bool selfCommandLine(const std::vector<std::string>& args, std::wstring& exe, std::wstring& cmd);
/// The program's arguments (without the program path) as UTF-8, whatever the code page.
std::vector<std::string> commandLineArguments();
/// A GUI program has no console: when started from one with its output not redirected,
/// writes to stdout and stderr go to that console.
void attachParentConsole();

}  // namespace korv
#endif
