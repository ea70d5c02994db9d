// Command-line parsing.
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>

#include "game/bots/bots.h"
#include "host/net/http_client.h"

namespace korv {
namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
  // from_chars takes no leading whitespace or '+', and no '-' for an unsigned T, so " 5" and "+5"
  // fail; out-of-range values fail through ec, and the end check rejects trailing text such as
  // "12x".
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "stander (default), kiter"
std::string bots() {
  // Joins the bot names with ", " and marks the one equal to the default in Options.
  std::string out;
  for (const std::string& n : botNames())
    out += (out.empty() ? "" : ", ") + n + (n == Options{}.bot ? " (default)" : "");
  return out;
}

// Options that only make sense together; the first conflict's message, or empty.
std::string conflict(const Options& o) {
  // The checks run in this order and only the first failing one is reported; an update option
  // counts as given even when its value is empty, because only the optional's presence is tested.
  if (!o.headless && (o.updateEndpoint || o.updatePubkey))
    return "--update-endpoint and --update-pubkey are for --headless runs only";
  if (!o.script.empty() && !o.headless) return "--script goes with --headless";
  if (o.verify && (o.replay.empty() || !o.headless))
    return "--verify goes with --headless --replay FILE";
  if (o.simulate && (!o.replay.empty() || !o.script.empty()))
    return "--simulate runs on its own, without --replay or --script";
  // shard defaults to -1, so this passes unless --shard was given; with --jobs 2 the shards 0 and
  // 1 pass and 2 fails.
  if (o.shard >= o.jobs) return "--shard must be below --jobs";
  return {};
}

}  // namespace

std::string usageText() {
  return "usage: korvanite [--size WxH] [--seed N] [--data-dir DIR] [--platform NAME]\n"
         "                 [--renderer cpu|gpu|auto] [--ca-file PEM] [--telemetry-endpoint URL]\n"
         "       korvanite --headless --script FILE|- [--size WxH] [--seed N] [--dt MS]\n"
         "                 [--data-dir DIR] [--renderer cpu|gpu] [--update-endpoint URL]\n"
         "                 [--update-pubkey BASE64]\n"
         "       korvanite [--headless] --replay FILE [--verify]\n"
         "       korvanite --simulate N [--bot NAME] [--seed S] [--jobs J] [--out DIR] [--size "
         "WxH]\n"
         "       korvanite --help | --version\n";
}

std::string helpText() {
  // The size limit, used twice to build the "at most NxN" text.
  const std::string most = std::to_string(kMaxViewSide);
  const std::pair<const char*, std::string> options[] = {
      {"--size WxH",
       "view size in logical pixels (default 1280x720, at most " + most + "x" + most + ")"},
      {"--seed N", "seed of the random numbers, for a repeatable run"},
      {"--data-dir DIR", "keep the settings and replays in DIR instead of the user's data folder"},
      {"--platform NAME", "behave as on that system (Win32: as on Windows)"},
      {"--renderer cpu|gpu|auto",
       "draw on the CPU (also: software) or the GPU, or let the machine decide (default: the "
       "stored setting, else the GPU when there is graphics hardware)"},
      {"--ca-file PEM", "the CA that signs our servers' certificates, in place of the system's"},
      {"--telemetry-endpoint URL", "send telemetry to this collector (https only)"},
      {"--headless", "no window and no audio device; time moves only by the script"},
      {"--script FILE|-", "the headless runner's commands, from FILE or stdin"},
      {"--dt MS", "length of a headless frame (default 16.667 ms)"},
      {"--update-endpoint URL", "headless: ask this update server instead of the build's"},
      {"--update-pubkey BASE64", "headless: trust this release signer instead of the build's"},
      {"--replay FILE",
       "play a recorded run in the window; headless, play it to its end and "
       "print its score and run time"},
      {"--verify",
       "with --headless --replay: also check every state hash (exit 3 when the "
       "run diverges)"},
      {"--simulate N", "play N runs with a bot, headless, and write a report"},
      {"--bot NAME", "the simulation's bot: " + bots()},
      {"--jobs J", "worker processes for --simulate (default 1)"},
      {"--out DIR", "folder of the simulation's report (default simulation)"},
      {"--help, -h", "print this help"},
      {"--version", "print the program's version"},
  };
  // Two columns, the descriptions wrapped at 80 characters.
  constexpr size_t kColumn = 27, kWidth = 80;
  // Each option's name starts its line; its description is split into words and packed from column
  // 27 up to 80 characters.
  std::string out = usageText() + "\nWithout options the game opens in a window.\n\n";
  for (const auto& [name, what] : options) {
    std::string line = "  " + std::string(name);
    std::istringstream words(what);
    for (std::string word; words >> word;) {
      // A line breaks only once it already reaches the column, so a name longer than the column
      // still gets its first word on its own line; after a break the cleared line is padded back
      // to the column.
      if (line.size() >= kColumn && line.size() + 1 + word.size() > kWidth) {
        out += line + "\n";
        line.clear();
      }
      // Pads a short line up to column 27 or adds one space once past it; for "  --seed N" (10
      // characters) the first word lands at 27, each later word one space after the previous.
      line.resize(std::max(line.size() + (line.size() >= kColumn ? 1 : 0), kColumn), ' ');
      line += word;
    }
    out += line + "\n";
  }
  return out;
}

// Each option seen again overwrites the earlier value, so the last one wins; the conflicts are
// checked only after every argument has been read.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  // The arguments are kept exactly as given so that a restart can start the program again with
  // them.
  o.args = args;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The lambda advances the loop index itself, so the value is skipped by the loop; whatever
    // follows is taken as the value, so "--data-dir --headless" names a folder "--headless".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    // Help and version return at once, so later arguments are never read or checked, while earlier
    // ones must already have parsed: "--bogus --help" fails, "--help --bogus" prints help.
    if (a == "--help" || a == "-h" || a == "--version") {
      (a == "--version" ? o.version : o.help) = true;
      return o;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      // Splits at the first 'x': "1280x720" gives 1280 and 720; "12x34x5" fails because "34x5" is
      // not wholly a number, and "0x720" fails the check for at least 1.
      auto x = v.find('x');
      if (x == std::string::npos || !parseNumber(v.substr(0, x), o.width) ||
          !parseNumber(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1) {
        error = "--size wants WxH, e.g. 1280x720";
        return std::nullopt;
      }
      if (o.width > kMaxViewSide || o.height > kMaxViewSide) {
        const std::string most = std::to_string(kMaxViewSide);
        error = "--size " + v + " is too large (at most " + most + "x" + most + ")";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      // Parsing into a temporary keeps seed empty unless a valid number arrives; being unsigned,
      // "-1" is rejected.
      uint64_t s = 0;
      if (!value(v)) return std::nullopt;
      if (!parseNumber(v, s)) {
        error = "--seed wants a whole number";
        return std::nullopt;
      }
      o.seed = s;
    } else if (a == "--dt") {
      if (!value(v)) return std::nullopt;
      // The frame length is a double, so "16.667" is accepted, while "0" and negative values are
      // rejected.
      if (!parseNumber(v, o.dtMs) || o.dtMs <= 0) {
        error = "--dt wants a positive number of ms";
        return std::nullopt;
      }
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--platform") {
      if (!value(o.platformName)) return std::nullopt;
    } else if (a == "--renderer") {
      if (!value(o.renderer)) return std::nullopt;
      // "software" is stored as given; parseRenderer treats it as "cpu", and "auto" reaches
      // planRenderer, which then skips the stored setting.
      if (o.renderer != "cpu" && o.renderer != "software" && o.renderer != "gpu" &&
          o.renderer != "auto") {
        error = "--renderer wants cpu, software, gpu or auto";
        return std::nullopt;
      }
    } else if (a == "--probe-renderer") {
      if (!value(o.probeRenderer)) return std::nullopt;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--telemetry-endpoint") {
      if (!value(o.telemetryEndpoint)) return std::nullopt;
      // The endpoint is checked here, so a bad URL stops the program before anything is built.
      if (!isHttpsUrl(o.telemetryEndpoint)) {
        error = "--telemetry-endpoint wants an https:// URL, not '" + o.telemetryEndpoint + "'";
        return std::nullopt;
      }
    } else if (a == "--ca-file") {
      if (!value(o.caFile)) return std::nullopt;
    } else if (a == "--update-endpoint" || a == "--update-pubkey") {
      if (!value(v)) return std::nullopt;
      (a == "--update-endpoint" ? o.updateEndpoint : o.updatePubkey) = v;
    } else if (a == "--replay") {
      if (!value(o.replay)) return std::nullopt;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--simulate" || a == "--jobs" || a == "--shard") {
      int n = 0;
      if (!value(v)) return std::nullopt;
      // --shard may be 0, while --simulate and --jobs must be at least 1, and the message says so.
      if (!parseNumber(v, n) || n < (a == "--shard" ? 0 : 1)) {
        error = a + " wants a whole number" + (a == "--shard" ? "" : " above 0");
        return std::nullopt;
      }
      (a == "--simulate" ? o.simulate : a == "--jobs" ? o.jobs : o.shard) = n;
    } else if (a == "--bot") {
      if (!value(o.bot)) return std::nullopt;
    } else if (a == "--out") {
      if (!value(o.outDir)) return std::nullopt;
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  // An empty message from conflict means the option set is accepted.
  error = conflict(o);
  if (!error.empty()) return std::nullopt;
  return o;
}

}  // namespace korv
