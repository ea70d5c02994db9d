// Command-line options of the program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korv {

/// The largest --size either way, in logical px (a frame buffer stays well within memory).
inline constexpr int kMaxViewSide = 8192;

struct Options {
  bool help = false;     ///< --help, -h: print what each option does
  bool version = false;  ///< --version: print the program's version
  bool headless = false;
  int width = 1280, height = 720;  ///< --size WxH, logical px
  std::optional<uint64_t> seed;    ///< --seed N
  double dtMs = 1000.0 / 60.0;     ///< --dt MS, headless frame length
  std::string dataDir;             ///< --data-dir DIR (empty: the user's data folder)
  std::string platformName;        ///< --platform NAME
  /// --renderer cpu|software|gpu|auto (empty: stored setting, else automatic)
  std::string renderer;
  /// --probe-renderer DIR: only probe the graphics driver and remember the answer in DIR (the
  /// game starts this in the background)
  std::string probeRenderer;
  std::string script;              ///< --script FILE, "-" for stdin
  std::string telemetryEndpoint;   ///< --telemetry-endpoint URL (https only)
  std::string caFile;              ///< --ca-file PEM: the CA that signs our servers' certificates
  /// --update-endpoint URL / --update-pubkey BASE64: the update server and signer for
  /// headless test runs, in place of the build's
  std::optional<std::string> updateEndpoint, updatePubkey;
  std::string replay;              ///< --replay FILE: play a recorded run
  bool verify = false;             ///< --verify: re-simulate the replay and check its hashes
  int simulate = 0;                ///< --simulate N: N bot runs, headless
  std::string bot = "stander";     ///< --bot NAME
  int jobs = 1;                    ///< --jobs J: worker processes for --simulate
  std::string outDir = "simulation";  ///< --out DIR: the simulation's CSV, summary and plot
  int shard = -1;                  ///< --shard K: a worker's share (runs K, K+J, ...), rows to stdout
  std::vector<std::string> args;   ///< the arguments as given, for restarts
};

/// Parses argv; on error returns nullopt and sets `error`. --help and --version end the parse.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

/// The ways to call the program, one a line.
std::string usageText();
/// The usage, then what each option does.
std::string helpText();

}  // namespace korv
