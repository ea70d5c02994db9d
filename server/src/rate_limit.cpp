/*
 * Refills each key's bucket continuously at perMinute_ / 60000 tokens a millisecond, capped at
 * perMinute_, and takes one token per allowed request; a new key starts with a full bucket. At
 * most once a minute, buckets that would be full by now are erased.
 */
#include "rate_limit.h"

#include <algorithm>

namespace collector {

bool RateLimiter::allow(const std::string& key, int64_t nowMs) {
  if (perMinute_ <= 0) return true;
  std::lock_guard lock(mutex_);
  const double perMs = perMinute_ / 60000.0;
  // Full buckets hold nothing worth keeping: drop them now and then.
  if (nowMs - lastSweepMs_ > 60000) {
    std::erase_if(buckets_, [&](const auto& kv) {
      return kv.second.tokens + (nowMs - kv.second.atMs) * perMs >= perMinute_;
    });
    lastSweepMs_ = nowMs;
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{perMinute_, nowMs});
  Bucket& b = it->second;
  b.tokens = std::min(perMinute_, b.tokens + std::max<int64_t>(0, nowMs - b.atMs) * perMs);
  b.atMs = nowMs;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace collector
