// The collector's HTTP(S) server: the events endpoint, the dashboard, and the settings it
// starts with.
#pragma once
#include <string>

namespace collector {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8443;                ///< 0: any free port (printed as "PORT n")
  std::string certFile, keyFile;  ///< both or neither; neither: plain HTTP behind a proxy
  std::string db = "korvanite-collector.db";
  int retentionMonths = 0;                           ///< 0: keep everything
  double ratePerInstall = 60, ratePerAddress = 600;  ///< requests a minute
  bool trustProxy = false;  ///< the client address is the last X-Forwarded-For entry
  std::string adminToken;   ///< empty: no dashboard
  std::string webDir;       ///< the dashboard's script, style and chart library
  std::string simCsv;       ///< the bot simulator's runs.csv, drawn beside the real runs
  int threads = 32;  ///< httplib holds a thread per open connection
};

/// Parses the command line (and the admin token from its file or the environment). Returns
/// an error text, or empty on success.
std::string parseOptions(int argc, char** argv, Options& o);

/// Runs until SIGINT or SIGTERM; the exit code.
int runCollector(const Options& o);

}  // namespace collector
