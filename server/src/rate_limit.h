// Token buckets by key (an install, an address): `perMinute` requests a minute, in bursts of
// as many. Kept in memory only; idle keys are forgotten.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace collector {

class RateLimiter {
 public:
  explicit RateLimiter(double perMinute) : perMinute_(perMinute) {}
  /// Takes one token for `key` at `nowMs`; false when none is left. 0 a minute: no limit.
  bool allow(const std::string& key, int64_t nowMs);

 private:
  struct Bucket {
    double tokens;
    int64_t atMs;
  };
  double perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  int64_t lastSweepMs_ = 0;
};

}  // namespace collector
