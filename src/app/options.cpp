// Command-line parsing.
#include "app/options.h"

#include <charconv>

#include "host/net/http_client.h"

namespace korv {
namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  o.args = args;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      auto x = v.find('x');
      if (x == std::string::npos || !parseNumber(v.substr(0, x), o.width) ||
          !parseNumber(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1) {
        error = "--size wants WxH, e.g. 1280x720";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      uint64_t s = 0;
      if (!value(v)) return std::nullopt;
      if (!parseNumber(v, s)) {
        error = "--seed wants a whole number";
        return std::nullopt;
      }
      o.seed = s;
    } else if (a == "--dt") {
      if (!value(v)) return std::nullopt;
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
      if (o.renderer != "cpu" && o.renderer != "gpu") {
        error = "--renderer wants cpu or gpu";
        return std::nullopt;
      }
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--telemetry-endpoint") {
      if (!value(o.telemetryEndpoint)) return std::nullopt;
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
  if (!o.headless && (o.updateEndpoint || o.updatePubkey)) {
    error = "--update-endpoint and --update-pubkey are for --headless runs only";
    return std::nullopt;
  }
  if (o.verify && (o.replay.empty() || !o.headless)) {
    error = "--verify goes with --headless --replay FILE";
    return std::nullopt;
  }
  if (o.simulate && (!o.replay.empty() || !o.script.empty())) {
    error = "--simulate runs on its own, without --replay or --script";
    return std::nullopt;
  }
  if (o.shard >= o.jobs) {
    error = "--shard must be below --jobs";
    return std::nullopt;
  }
  return o;
}

}  // namespace korv
