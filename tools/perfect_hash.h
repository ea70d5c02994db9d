// Build-time search for a minimal perfect hash (hash and displace): keys are split into
// buckets by one hash, then each bucket, largest first, gets the smallest displacement that
// sends all its keys to free slots. Lookups use perfectSlot() from asset_table.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "../src/host/assets/asset_table.h"

namespace korv {

/// A collision-free placement of N keys into N slots.
struct PerfectHash {
  uint64_t seed = 0;                    ///< seed for pathHash
  std::vector<uint32_t> displacements;  ///< one per bucket
  std::vector<uint32_t> slotOfKey;      ///< slot of keys[i]
  uint32_t slotCount = 0;               ///< == number of keys
};

namespace detail {

// Places every bucket for one seed; false if some bucket finds no displacement.
inline bool placeBuckets(const std::vector<uint64_t>& hashes, uint32_t bucketCount,
                         uint32_t maxDisplacement, PerfectHash& out) {
  uint32_t n = static_cast<uint32_t>(hashes.size());
  std::vector<std::vector<uint32_t>> buckets(bucketCount);
  for (uint32_t i = 0; i < n; ++i) buckets[hashBucket(hashes[i], bucketCount)].push_back(i);
  std::vector<uint32_t> order(bucketCount);
  for (uint32_t b = 0; b < bucketCount; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  std::vector<uint32_t> slots;
  out.displacements.assign(bucketCount, 0);
  out.slotOfKey.assign(n, 0);
  for (uint32_t b : order) {
    const auto& keys = buckets[b];
    if (keys.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    for (uint32_t d = 0; d < maxDisplacement && !placed; ++d) {
      slots.clear();
      placed = true;
      for (uint32_t k : keys) {
        uint32_t s = hashSlot(hashes[k], d, n);
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
          placed = false;
          break;
        }
        slots.push_back(s);
      }
      if (!placed) continue;
      out.displacements[b] = d;
      for (size_t i = 0; i < keys.size(); ++i) {
        taken[slots[i]] = true;
        out.slotOfKey[keys[i]] = slots[i];
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace detail

/// Keys are hashed as given (the asset table strips the leading slash first). nullopt for
/// duplicate keys; otherwise a placement, found by retrying seeds when a bucket gets stuck.
inline std::optional<PerfectHash> buildPerfectHash(const std::vector<std::string_view>& keys) {
  std::unordered_set<std::string_view> unique(keys.begin(), keys.end());
  if (unique.size() != keys.size()) return std::nullopt;
  PerfectHash out;
  uint32_t n = static_cast<uint32_t>(keys.size());
  out.slotCount = n;
  if (n == 0) return out;
  // About four keys per bucket keeps the displacement array small and the search short.
  uint32_t bucketCount = std::max<uint32_t>(1, (n + 3) / 4);
  std::vector<uint64_t> hashes(n);
  for (uint64_t seed = 0; seed < 1000; ++seed) {
    for (uint32_t i = 0; i < n; ++i) hashes[i] = pathHash(keys[i], seed);
    if (detail::placeBuckets(hashes, bucketCount, 64 * n + 1024, out)) {
      out.seed = seed;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace korv
