// Lookup and on-demand Brotli decompression over the generated asset table (files stored as
// they are are copied).
#include "host/assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "host/assets/asset_table.h"

namespace korv {

const AssetEntry* findAsset(const AssetTable& table, std::string_view path) {
  if (table.entryCount == 0 || table.bucketCount == 0) return nullptr;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  uint32_t slot =
      perfectSlot(path, table.hashSeed, table.displacements, table.bucketCount, table.entryCount);
  const AssetEntry& e = table.entries[slot];
  // The stored key carries the slash; the hash and this comparison skip it.
  if (e.keyLength != path.size() + 1) return nullptr;
  if (std::memcmp(e.key + 1, path.data(), path.size()) != 0) return nullptr;
  return &e;
}

std::optional<std::vector<uint8_t>> loadAssetFrom(const AssetTable& table, std::string_view path) {
  const AssetEntry* e = findAsset(table, path);
  if (!e) return std::nullopt;
  if (size_t(e->offset) + e->packedSize > table.dataSize) return std::nullopt;
  std::vector<uint8_t> out(e->size);
  if (e->packedSize == e->size) {
    if (e->size) std::memcpy(out.data(), table.data + e->offset, e->size);
    return out;
  }
  size_t decodedSize = out.size();
  BrotliDecoderResult r =
      BrotliDecoderDecompress(e->packedSize, table.data + e->offset, &decodedSize, out.data());
  // A stream that decodes to another length than recorded is as corrupt as one that fails.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != e->size) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> loadAsset(std::string_view path) {
  return loadAssetFrom(kEmbeddedAssets, path);
}

bool assetExists(std::string_view path) {
  return findAsset(kEmbeddedAssets, path) != nullptr;
}

std::vector<std::string> assetPaths() {
  std::vector<std::string> paths;
  paths.reserve(kEmbeddedAssets.entryCount);
  for (uint32_t i = 0; i < kEmbeddedAssets.entryCount; ++i) {
    paths.emplace_back(kEmbeddedAssets.entries[i].key, kEmbeddedAssets.entries[i].keyLength);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

size_t assetCount() {
  return kEmbeddedAssets.entryCount;
}

}  // namespace korv
