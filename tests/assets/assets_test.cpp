// The real embedded table: every source asset round-trips, lookups accept both key forms,
// unknown keys and damaged entries come back empty.
#include "host/assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/perfect_hash.h"
#include "host/assets/asset_table.h"

namespace fs = std::filesystem;

namespace korv {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under assets/ keyed the way the build keys it.
std::vector<std::pair<std::string, fs::path>> sourceAssets() {
  // KORV_SOURCE_DIR comes from the build, so the walk sees the asset tree on disk.
  fs::path root = fs::path(KORV_SOURCE_DIR) / "assets";
  std::vector<std::pair<std::string, fs::path>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      // The key is the path relative to assets/ with forward slashes and a leading slash:
      // assets/fonts/a.ttf becomes "/fonts/a.ttf".
      out.emplace_back("/" + fs::relative(e.path(), root).generic_string(), e.path());
    }
  }
  return out;
}

TEST(EmbeddedAssets, EverySourceFileRoundTripsWithAndWithoutSlash) {
  auto sources = sourceAssets();
  size_t fonts = 0;
  for (const auto& [key, file] : sources) {
    SCOPED_TRACE(key);
    std::vector<uint8_t> expected = readBytes(file);
    auto withSlash = loadAsset(key);
    // substr(1) drops the leading slash, so both key forms must return identical bytes.
    auto withoutSlash = loadAsset(std::string_view(key).substr(1));
    ASSERT_TRUE(withSlash.has_value());
    ASSERT_TRUE(withoutSlash.has_value());
    EXPECT_EQ(*withSlash, expected);
    EXPECT_EQ(*withoutSlash, expected);
    EXPECT_TRUE(assetExists(key));
    EXPECT_TRUE(assetExists(std::string_view(key).substr(1)));
    // Every .ttf under /fonts/ must begin with the same four header bytes, and at least five such
    // fonts must exist.
    if (key.starts_with("/fonts/") && key.ends_with(".ttf")) {
      ++fonts;
      ASSERT_GE(withSlash->size(), 4u);
      EXPECT_EQ(std::vector<uint8_t>(withSlash->begin(), withSlash->begin() + 4),
                (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00}));
    }
  }
  EXPECT_GE(fonts, 5u);
}

TEST(EmbeddedAssets, PathsAreSortedUniqueAndComplete) {
  std::vector<std::string> paths = assetPaths();
  EXPECT_EQ(paths.size(), assetCount());
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  // On a sorted list adjacent_find finds any duplicate, so reaching end means every path is
  // unique.
  EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
  for (const auto& p : paths) {
    EXPECT_TRUE(p.starts_with("/")) << p;
    EXPECT_TRUE(assetExists(p)) << p;
  }
  // binary_search relies on the sort checked above; every file on disk must appear in the table.
  for (const auto& [key, file] : sourceAssets()) {
    EXPECT_TRUE(std::binary_search(paths.begin(), paths.end(), key)) << key;
  }
}

TEST(EmbeddedAssets, UnknownPathsAreNotFound) {
  // Lookup does no normalisation: case changes, doubled slashes, dot segments and backslashes all
  // miss, as do directories and near-miss extensions.
  const char* misses[] = {"",
                          "/",
                          "//",
                          "/fonts",
                          "/fonts/",
                          "/fonts/Exo2_700Bold",
                          "/fonts/Exo2_700Bold.ttfx",
                          "//fonts/Exo2_700Bold.ttf",
                          "/FONTS/Exo2_700Bold.ttf",
                          "/fonts/../fonts/Exo2_700Bold.ttf",
                          "fonts\\Exo2_700Bold.ttf",
                          "/audio/nope.mp3"};
  for (const char* path : misses) {
    EXPECT_FALSE(loadAsset(path).has_value()) << path;
    EXPECT_FALSE(assetExists(path)) << path;
  }
  // The 24-character view holds the real key plus a trailing NUL, so lookup compares full lengths
  // rather than stopping at the first NUL.
  std::string withNul("/fonts/Exo2_700Bold.ttf\0", 24);
  EXPECT_FALSE(assetExists(withNul));
}

// A hand-made table whose entries reuse one real compressed stream in damaged ways.
class DamagedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // One real compressed font stream is the payload that the damaged entries reuse.
    const AssetEntry* real = findAsset(kEmbeddedAssets, "/fonts/Orbitron_700Bold.ttf");
    ASSERT_NE(real, nullptr);
    expected_ = *loadAsset("/fonts/Orbitron_700Bold.ttf");
    // data_ is laid out as [0, packed) the real stream, then 64 bytes of 0xff, then the stored
    // text, so offsets packed and packed + 64 reach the last two.
    data_.assign(kEmbeddedAssets.data + real->offset,
                 kEmbeddedAssets.data + real->offset + real->packedSize);
    uint32_t packed = real->packedSize, size = real->size;
    data_.insert(data_.end(), 64, 0xff);  // a run of bytes that is no Brotli stream
    const std::string stored = "ID3 bytes kept as they are";
    data_.insert(data_.end(), stored.begin(), stored.end());
    add("/good", 0, packed, size);
    // Each damaged entry carries one fault: half the stream, a declared size one byte off either
    // way, a stream of 0xff, 65 bytes running from the 0xff run into the text, and a stored entry
    // one byte longer than data_.
    add("/truncated", 0, packed / 2, size);
    add("/size-too-small", 0, packed, size - 1);
    add("/size-too-large", 0, packed, size + 1);
    add("/garbage", packed, 64, size);
    add("/past-the-end", packed, 65, size);
    // Equal packed and unpacked sizes mark an entry stored as it is, the same rule
    // OnlyWhatShrinksIsPacked checks for MP3s.
    add("/stored", packed + 64, uint32_t(stored.size()), uint32_t(stored.size()));
    add("/stored-past-the-end", packed + 64, uint32_t(stored.size()) + 1,
        uint32_t(stored.size()) + 1);

    std::vector<std::string_view> hashKeys;
    // Keys are hashed without their leading slash, matching how lookups accept both key forms.
    for (const auto& e : entries_) hashKeys.push_back(std::string_view(e.key).substr(1));
    auto ph = buildPerfectHash(hashKeys);
    ASSERT_TRUE(ph.has_value());
    bySlot_.resize(entries_.size());
    // Each entry moves into the slot the hash assigned it, which is where findAsset will look.
    for (size_t i = 0; i < entries_.size(); ++i) bySlot_[ph->slotOfKey[i]] = entries_[i];
    displacements_ = ph->displacements;
    // table_ points straight into bySlot_, displacements_ and data_, so those vectors must not
    // grow or be reassigned afterwards.
    table_ = {bySlot_.data(),
              uint32_t(bySlot_.size()),
              displacements_.data(),
              uint32_t(displacements_.size()),
              ph->seed,
              data_.data(),
              data_.size()};
  }

  void add(const char* key, uint32_t offset, uint32_t packed, uint32_t size) {
    // The key is a string literal that outlives the table, and its length excludes the terminator.
    entries_.push_back({key, uint32_t(std::char_traits<char>::length(key)), offset, packed, size});
  }

  std::vector<uint8_t> expected_, data_;
  std::vector<AssetEntry> entries_, bySlot_;
  std::vector<uint32_t> displacements_;
  AssetTable table_{};
};

TEST_F(DamagedTable, OnlyTheIntactEntriesDecode) {
  // This key lacks the slash the entry was added with.
  auto good = loadAssetFrom(table_, "good");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, expected_);
  auto stored = loadAssetFrom(table_, "/stored");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(std::string(stored->begin(), stored->end()), "ID3 bytes kept as they are");
  for (const char* key : {"/truncated", "/size-too-small", "/size-too-large", "/garbage",
                          "/past-the-end", "/stored-past-the-end"}) {
    // Damaged entries are still found; only decoding them fails, so loadAssetFrom returns nothing
    // instead of short or wrong bytes.
    EXPECT_NE(findAsset(table_, key), nullptr) << key;
    EXPECT_FALSE(loadAssetFrom(table_, key).has_value()) << key;
  }
}

// MP3s gain next to nothing from Brotli: they are stored as they are, so loading the sounds
// costs no decompression, while the fonts stay packed.
TEST(EmbeddedAssets, OnlyWhatShrinksIsPacked) {
  const AssetEntry* music = findAsset(kEmbeddedAssets, "/audio/bgm_low.mp3");
  const AssetEntry* font = findAsset(kEmbeddedAssets, "/fonts/Orbitron_700Bold.ttf");
  ASSERT_NE(music, nullptr);
  ASSERT_NE(font, nullptr);
  // A stored MP3 has equal sizes, and its loaded bytes match the embedded data at its offset byte
  // for byte.
  EXPECT_EQ(music->packedSize, music->size);
  EXPECT_LT(font->packedSize, font->size);
  auto bytes = loadAsset("/audio/bgm_low.mp3");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), kEmbeddedAssets.data + music->offset));
}

TEST(EmptyTable, FindsNothing) {
  // A value-initialised table has zero slots, so every lookup misses, even for an empty key.
  AssetTable empty{};
  EXPECT_EQ(findAsset(empty, "/fonts/Exo2_700Bold.ttf"), nullptr);
  EXPECT_FALSE(loadAssetFrom(empty, "").has_value());
}

}  // namespace
}  // namespace korv
