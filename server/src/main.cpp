// korvanite-collector: receives the game's telemetry events and shows them on a dashboard.
#include <iostream>
#include <stdexcept>

#include "collector.h"

namespace {
const char* kUsage =
    "usage: korvanite-collector [--db FILE|postgresql://...] [--listen HOST:PORT]\n"
    "         [--cert PEM --key PEM] [--retention-months N] [--rate-install N]\n"
    "         [--rate-address N] [--trust-proxy] [--admin-token-file FILE]\n"
    "         [--web-dir DIR] [--sim-csv runs.csv] [--threads N]\n"
    "The admin token may also come from KORV_COLLECTOR_ADMIN_TOKEN.\n";

}  // namespace

int main(int argc, char** argv) {
  collector::Options o;
  try {
    collector::parseOptions(argc, argv, o);
  } catch (const std::invalid_argument& e) {
    // parseOptions reports bad arguments as invalid_argument; when its message is empty, only the
    // usage text is printed.
    if (*e.what()) std::cerr << "korvanite-collector: " << e.what() << "\n";
    std::cerr << kUsage;
    return 2;
  }
  // Bad arguments exit with 2 before anything runs; otherwise the exit code is whatever
  // runCollector returns.
  return collector::runCollector(o);
}
