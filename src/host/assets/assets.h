// Files compiled into the executable (fonts, sounds, sound notes), looked up by path.
// Keys look like "/fonts/Exo2_700Bold.ttf"; the leading slash may be left out.
// All functions are pure lookups into read-only data and safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

/// Decompressed bytes of the asset at `path`; nullopt when unknown or its data is corrupt.
std::optional<std::vector<uint8_t>> loadAsset(std::string_view path);

/// True when `path` names an embedded asset (no decompression).
bool assetExists(std::string_view path);

/// Every key, with its leading slash, sorted.
std::vector<std::string> assetPaths();

/// Number of embedded assets.
size_t assetCount();

}  // namespace korv
