// Entry point.
#include <iostream>

#include "app/app.h"
#include "host/product.h"
#ifdef _WIN32
#include "host/system/wide.h"
#endif

// Exit codes: 0 after --help or --version, 2 when the options do not parse or conflict, 101 when
// runProgram throws, and otherwise whatever runProgram returns.
int main(int argc, char** argv) {
#ifdef _WIN32
  korv::attachParentConsole();
  // argv is in the ANSI code page; the wide command line keeps every character.
  std::vector<std::string> args = korv::commandLineArguments();
#else
  // Elsewhere argv is used as given, minus argv[0], so the parser sees only the options.
  std::vector<std::string> args(argv + 1, argv + argc);
#endif
  std::string error;
  auto options = korv::parseOptions(args, error);
  if (!options) {
    std::cerr << "korvanite: " << error << "\n" << korv::usageText();
    return 2;
  }
  if (options->help) {
    std::cout << korv::helpText();
    return 0;
  }
  if (options->version) {
    std::cout << korv::product::kName << " " << korv::product::version() << "\n";
    return 0;
  }
  try {
    // Any std::exception escaping the program ends up here as one line on stderr instead of
    // terminating the process.
    return korv::runProgram(*options);
  } catch (const std::exception& e) {
    std::cerr << "korvanite: " << e.what() << "\n";
    return 101;
  }
}
