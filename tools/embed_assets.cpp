// Build-time generator for the embedded asset table: reads a manifest of `KEY<TAB>FILE` lines,
// Brotli-compresses every file and writes one .cpp defining kEmbeddedAssets (see
// src/host/assets/asset_table.h). With --blob the compressed bytes go to a side file pulled
// in by the assembler's .incbin, which compiles in no time; without it they are written as a
// string literal, which any compiler accepts.
//
// usage: embed_assets MANIFEST OUT.cpp [--blob OUT.bin] [--quiet]

#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "perfect_hash.h"

namespace {

// Quality 11 costs about 1 s per MB; above this size quality 9 is nearly as small and much faster.
constexpr size_t kBestQualityLimit = 512 * 1024;

// A file Brotli shrinks by less than this share (an MP3) is stored as it is: loading it then
// costs a copy instead of a decompression (the music beds alone took most of the loading CPU).
constexpr double kWorthPacking = 0.97;

struct Asset {
  std::string key;
  std::string file;
  uint32_t offset = 0;
  uint32_t packedSize = 0;
  uint32_t size = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "embed_assets: " << message << "\n";
  std::exit(1);
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return !in.bad();
}

std::vector<Asset> readManifest(const std::string& path) {
  std::string text;
  if (!readFile(path, text)) fail("cannot read manifest " + path);
  std::vector<Asset> assets;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) fail("manifest line without a tab: " + line);
    Asset a;
    a.key = line.substr(0, tab);
    a.file = line.substr(tab + 1);
    if (a.key.size() < 2 || a.key[0] != '/') fail("asset key must start with '/': " + a.key);
    assets.push_back(std::move(a));
  }
  return assets;
}

std::string compress(const std::string& input) {
  int quality = input.size() <= kBestQualityLimit ? BROTLI_MAX_QUALITY : 9;
  size_t outSize = BrotliEncoderMaxCompressedSize(input.size());
  if (outSize == 0) outSize = input.size() + 1024;
  std::string out(outSize, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &outSize,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("brotli compression failed");
  }
  out.resize(outSize);
  return out;
}

// C string literal body for arbitrary bytes. Octal escapes are always three digits so a
// following digit can never be read as part of the escape.
void appendEscaped(std::string& out, const uint8_t* bytes, size_t count) {
  static const char* kDigits = "01234567";
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += kDigits[c >> 6];
      out += kDigits[(c >> 3) & 7];
      out += kDigits[c & 7];
    }
  }
}

std::string literal(std::string_view s) {
  std::string out = "\"";
  appendEscaped(out, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return out + "\"";
}

// The data array: an .incbin of the blob file, or a string literal in 4 KiB lines.
std::string dataDefinition(const std::string& blob, const std::string& blobPath) {
  std::string out;
  if (!blobPath.empty()) {
    std::string asmPath;
    for (char c : blobPath) {
      if (c == '"' || c == '\\') asmPath += '\\';
      asmPath += c;
    }
    const std::string lines[] = {".pushsection .rodata.korv_assets,\"a\",@progbits\n",
                                 ".balign 16\n",
                                 ".globl korv_embedded_asset_data\n",
                                 ".hidden korv_embedded_asset_data\n",
                                 "korv_embedded_asset_data:\n",
                                 ".incbin \"" + asmPath + "\"\n",
                                 ".byte 0\n",
                                 ".popsection\n"};
    out += "extern \"C\" const uint8_t korv_embedded_asset_data[];\n__asm__(";
    for (const std::string& line : lines) out += "\n    " + literal(line);
    out += ");\n";
    out += "const uint8_t* const kData = korv_embedded_asset_data;\n";
    return out;
  }
  out += "alignas(16) const char kDataChars[] =\n";
  constexpr size_t kLine = 4096;
  for (size_t i = 0; i < blob.size(); i += kLine) {
    out += "    \"";
    appendEscaped(out, reinterpret_cast<const uint8_t*>(blob.data()) + i,
                  std::min(kLine, blob.size() - i));
    out += "\"\n";
  }
  if (blob.empty()) out += "    \"\"\n";
  out += ";\n";
  out += "const uint8_t* const kData = reinterpret_cast<const uint8_t*>(kDataChars);\n";
  return out;
}

std::string tableDefinition(const std::vector<Asset>& assets, const korv::PerfectHash& ph,
                            size_t dataSize) {
  std::vector<const Asset*> bySlot(assets.size());
  for (size_t i = 0; i < assets.size(); ++i) bySlot[ph.slotOfKey[i]] = &assets[i];
  std::ostringstream out;
  if (!assets.empty()) {
    out << "const korv::AssetEntry kEntries[] = {\n";
    for (const Asset* a : bySlot) {
      out << "    {" << literal(a->key) << ", " << a->key.size() << "u, " << a->offset << "u, "
          << a->packedSize << "u, " << a->size << "u},\n";
    }
    out << "};\n";
    out << "const uint32_t kDisplacements[] = {";
    for (size_t i = 0; i < ph.displacements.size(); ++i) {
      out << (i % 16 == 0 ? "\n    " : " ") << ph.displacements[i] << "u,";
    }
    out << "\n};\n";
  }
  out << "}  // namespace\n\n";
  out << "const korv::AssetTable korv::kEmbeddedAssets = {\n";
  out << "    " << (assets.empty() ? "nullptr" : "kEntries") << ", " << assets.size() << "u,\n";
  out << "    " << (assets.empty() ? "nullptr" : "kDisplacements") << ", "
      << ph.displacements.size() << "u,\n";
  out << "    " << ph.seed << "ull, kData, " << dataSize << "u,\n";
  out << "};\n";
  return out.str();
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string blobPath;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--blob" && i + 1 < argc) {
      blobPath = argv[++i];
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) fail("usage: embed_assets MANIFEST OUT.cpp [--blob OUT.bin]");
  auto start = std::chrono::steady_clock::now();

  std::vector<Asset> assets = readManifest(positional[0]);
  std::string blob;
  size_t rawTotal = 0;
  for (Asset& a : assets) {
    std::string content;
    if (!readFile(a.file, content)) fail("cannot read " + a.file + " (for " + a.key + ")");
    std::string packed = compress(content);
    // Stored as is: packedSize == size marks it, which a packed stream (smaller) never has.
    if (double(packed.size()) >= double(content.size()) * kWorthPacking) packed = content;
    if (blob.size() + packed.size() > UINT32_MAX) fail("embedded assets exceed 4 GiB");
    a.offset = static_cast<uint32_t>(blob.size());
    a.packedSize = static_cast<uint32_t>(packed.size());
    a.size = static_cast<uint32_t>(content.size());
    rawTotal += content.size();
    blob += packed;
  }

  // Hashed without the leading slash so lookups may omit it.
  std::vector<std::string_view> hashKeys;
  for (const Asset& a : assets) hashKeys.push_back(std::string_view(a.key).substr(1));
  std::optional<korv::PerfectHash> ph = korv::buildPerfectHash(hashKeys);
  if (!ph) fail("duplicate asset key in " + positional[0]);

  std::string cpp = "// Generated by embed_assets from " + positional[0] + ". Do not edit.\n" +
                    "#include \"host/assets/asset_table.h\"\n\n" + dataDefinition(blob, blobPath) +
                    "\nnamespace {\n" + tableDefinition(assets, *ph, blob.size());
  if (!blobPath.empty() && !writeFile(blobPath, blob)) fail("cannot write " + blobPath);
  if (!writeFile(positional[1], cpp)) fail("cannot write " + positional[1]);

  if (!quiet) {
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("embed_assets: %zu assets, %zu -> %zu bytes, %.0f ms\n", assets.size(), rawTotal,
                blob.size(), ms);
  }
  return 0;
}
