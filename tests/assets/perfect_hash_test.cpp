// The build-time perfect hash search together with the runtime lookup it feeds.
#include "../../tools/perfect_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/assets/asset_table.h"

namespace korv {
namespace {

// Builds n distinct keys, each a slash plus 1 to 40 printable ASCII characters; the set drops
// repeats and returns them sorted, and the fixed seed gives the same keys every run.
std::vector<std::string> randomKeys(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(1, 40), ch(32, 126);
  std::set<std::string> keys;
  while (keys.size() < n) {
    std::string k = "/";
    for (int i = len(rng); i > 0; --i) k += char(ch(rng));
    if (k[1] != '/') keys.insert(k);  // "//x" is a different key from "/x" without its slash
  }
  return {keys.begin(), keys.end()};
}

// Near-identical keys, the shape real asset paths have.
std::vector<std::string> similarKeys(size_t n) {
  std::vector<std::string> keys;
  // For n = 3 this gives "/audio/sfx_0.mp3", "/audio/sfx_1.mp3" and "/audio/sfx_2.mp3".
  for (size_t i = 0; i < n; ++i) keys.push_back("/audio/sfx_" + std::to_string(i) + ".mp3");
  return keys;
}

// Builds a table over `keys` and checks every key finds itself and every stranger misses.
void checkTable(const std::vector<std::string>& keys, const std::vector<std::string>& strangers) {
  std::vector<std::string_view> hashKeys;
  for (const auto& k : keys) hashKeys.push_back(std::string_view(k).substr(1));
  auto ph = buildPerfectHash(hashKeys);
  ASSERT_TRUE(ph.has_value());
  // One slot per key: the hash must be minimal as well as free of collisions.
  ASSERT_EQ(ph->slotCount, keys.size());

  // Slots start with a null key, so a second key landing in a filled slot is caught below.
  std::vector<AssetEntry> bySlot(keys.size(), AssetEntry{nullptr, 0, 0, 0, 0});
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_LT(ph->slotOfKey[i], keys.size());
    ASSERT_EQ(bySlot[ph->slotOfKey[i]].key, nullptr) << "two keys share slot " << ph->slotOfKey[i];
    // The size field carries the key's index, so the lookup below can tell which entry it
    // returned.
    bySlot[ph->slotOfKey[i]] = {keys[i].c_str(), uint32_t(keys[i].size()), 0, 0, uint32_t(i)};
  }
  AssetTable table{bySlot.data(),
                   uint32_t(bySlot.size()),
                   ph->displacements.data(),
                   uint32_t(ph->displacements.size()),
                   ph->seed,
                   nullptr,
                   0};
  for (size_t i = 0; i < keys.size(); ++i) {
    const AssetEntry* e = findAsset(table, keys[i]);
    ASSERT_NE(e, nullptr) << keys[i];
    EXPECT_EQ(e->size, i) << keys[i];
    // The slash-less form of each key must land on the same entry.
    EXPECT_EQ(findAsset(table, std::string_view(keys[i]).substr(1)), e) << keys[i];
  }
  std::set<std::string> known(keys.begin(), keys.end());
  for (const auto& s : strangers) {
    // Strangers equal to a key are skipped; against the 3000 similar keys, similarKeys(3100)
    // leaves only sfx_3000 to sfx_3099 as misses.
    if (!known.count(s)) {
      EXPECT_EQ(findAsset(table, s), nullptr) << s;
    }
  }
}

TEST(PerfectHash, EveryKeyGetsItsOwnSlotAndStrangersMiss) {
  struct Case {
    std::vector<std::string> keys;
    const char* what;
  };
  const Case cases[] = {
      {randomKeys(1, 1), "one key"},
      {randomKeys(2, 2), "two keys"},
      {randomKeys(54, 3), "a full asset set"},
      {randomKeys(5000, 4), "many random keys"},
      {similarKeys(3000), "keys differing in one number"},
  };
  std::vector<std::string> strangers = randomKeys(2000, 99);
  for (const auto& s : similarKeys(3100)) strangers.push_back(s);  // 100 near misses
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    checkTable(c.keys, strangers);
  }
}

TEST(PerfectHash, DuplicateKeysAreRefused) {
  // A repeated key yields no hash at all.
  EXPECT_FALSE(buildPerfectHash({"a", "b", "a"}).has_value());
}

TEST(PerfectHash, NoKeysGiveAnEmptyTable) {
  auto ph = buildPerfectHash({});
  ASSERT_TRUE(ph.has_value());
  EXPECT_EQ(ph->slotCount, 0u);
  // Even with no slots the built seed is passed on, and the lookup still misses.
  AssetTable table{nullptr, 0, nullptr, 0, ph->seed, nullptr, 0};
  EXPECT_EQ(findAsset(table, "/anything"), nullptr);
}

}  // namespace
}  // namespace korv
