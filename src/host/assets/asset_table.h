// Layout of the asset table that embed_assets generates, and the path hash shared by the
// generator and the runtime lookup. Internal to host_assets; use assets.h instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korv {

/// One embedded file inside AssetTable::data: Brotli-compressed, or stored as it is when that
/// would not make it smaller (then packedSize == size).
struct AssetEntry {
  const char* key;      ///< path with a leading slash, e.g. "/fonts/Exo2_700Bold.ttf"
  uint32_t keyLength;   ///< bytes in key
  uint32_t offset;      ///< start of the compressed bytes in AssetTable::data
  uint32_t packedSize;  ///< compressed size in bytes (== size: stored as it is)
  uint32_t size;        ///< decompressed size in bytes
};

/// Minimal perfect hash over the keys: entries[perfectSlot(...)] is the only candidate.
struct AssetTable {
  const AssetEntry* entries;      ///< entryCount entries, in slot order
  uint32_t entryCount;            ///< also the slot count
  const uint32_t* displacements;  ///< one per bucket
  uint32_t bucketCount;           ///< 0 when the table is empty
  uint64_t hashSeed;              ///< seed the generator settled on
  const uint8_t* data;            ///< all compressed bytes back to back
  size_t dataSize;                ///< bytes in data
};

/// The table compiled into the executable (defined by the generated assets_data.cpp).
extern const AssetTable kEmbeddedAssets;

// splitmix64 finaliser: spreads FNV's weak low bits over the whole word.
inline uint64_t mixHash64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

/// FNV-1a over the key, seeded, then mixed. Computed once per lookup.
inline uint64_t pathHash(std::string_view key, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ull ^ mixHash64(seed);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return mixHash64(h);
}

/// First level: which bucket (and so which displacement) a hash belongs to.
inline uint32_t hashBucket(uint64_t hash, uint32_t bucketCount) {
  return static_cast<uint32_t>(hash >> 32) % bucketCount;
}

/// Second level: the slot a hash lands in under its bucket's displacement.
inline uint32_t hashSlot(uint64_t hash, uint32_t displacement, uint32_t slotCount) {
  return static_cast<uint32_t>(mixHash64(hash + displacement * 0x9e3779b97f4a7c15ull)) % slotCount;
}

/// The only slot `key` can occupy; the caller compares the key stored there.
inline uint32_t perfectSlot(std::string_view key, uint64_t seed, const uint32_t* displacements,
                            uint32_t bucketCount, uint32_t slotCount) {
  uint64_t h = pathHash(key, seed);
  return hashSlot(h, displacements[hashBucket(h, bucketCount)], slotCount);
}

/// Looks `path` up in `table` (leading slash optional); nullptr when absent.
const AssetEntry* findAsset(const AssetTable& table, std::string_view path);

/// Decompresses `path` from `table`; nullopt when absent or when its bytes do not decode.
std::optional<std::vector<uint8_t>> loadAssetFrom(const AssetTable& table, std::string_view path);

}  // namespace korv
