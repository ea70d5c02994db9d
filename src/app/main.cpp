// Entry point.
#include <iostream>

#include "app/app.h"
#ifdef _WIN32
#include "host/system/wide.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  korv::attachParentConsole();
  // argv is in the ANSI code page; the wide command line keeps every character.
  std::vector<std::string> args = korv::commandLineArguments();
#else
  std::vector<std::string> args(argv + 1, argv + argc);
#endif
  std::string error;
  auto options = korv::parseOptions(args, error);
  if (!options) {
    std::cerr << "korvanite: " << error << "\n"
              << "usage: korvanite [--headless] [--size WxH] [--seed N] [--dt MS] "
                 "[--data-dir DIR] [--platform NAME] [--renderer cpu|gpu] [--ca-file PEM] [--telemetry-endpoint URL] "
                 "[--script FILE|-] [--update-endpoint URL] [--update-pubkey BASE64]\n"
                 "       korvanite [--headless] --replay FILE [--verify]\n"
                 "       korvanite --simulate N [--bot NAME] [--seed S] [--jobs J] [--out DIR]\n";
    return 2;
  }
  try {
    return korv::runProgram(*options);
  } catch (const std::exception& e) {
    std::cerr << "korvanite: " << e.what() << "\n";
    return 101;
  }
}
