// PNG files for screenshots and tests: premultiplied images in and out through libpng.
#pragma once
#include <optional>
#include <string>

#include "engine/render/image.h"

namespace korv {

/// Writes `image` as an 8-bit RGBA PNG (un-premultiplied). False on any error.
bool writePng(const Image& image, const std::string& path);

/// Reads a PNG as a premultiplied image; nullopt when the file is missing or invalid.
std::optional<Image> readPng(const std::string& path);

}  // namespace korv
