// Play scene core and the sound facade's volume rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/scenes/play_scene.h"
#include "host/store/key_value_store.h"

using namespace korv;

// Each axis is rounded down to whole pixels and held at a minimum of 320 by 240, independently.
// 4000x90 gives 4000x240. 319.99 is raised to the minimum of 320, not rounded down.
TEST(ArenaFit, WholePixelsNeverBelowTheMinimum) {
  struct Case {
    float w, h, ew, eh;
  } cases[] = {{200, 100, 320, 240}, {1023.7f, 600.2f, 1023, 600}, {1280, 720, 1280, 720},
               {320, 240, 320, 240}, {319.99f, 239.99f, 320, 240}, {4000, 90, 4000, 240}};
  for (auto c : cases) {
    fitArenaToView(c.w, c.h);
    EXPECT_EQ(ARENA.width, c.ew) << c.w;
    EXPECT_EQ(ARENA.height, c.eh) << c.h;
  }
}

// Text may have surrounding spaces and exponents, and the result is clamped to 0..1. Junk,
// trailing junk and NaN give full volume, while an empty string gives 0. Infinity clamps to 1.
TEST(Volume, ClampVolumeOfNumbersAndTexts) {
  struct Case {
    const char* text;
    float expect;
  } texts[] = {{"0.25", 0.25f}, {"-1", 0}, {"2", 1}, {"abc", 1}, {"", 0},
               {" 0.5 ", 0.5f}, {"1e-1", 0.1f}, {"NaN", 1}, {"0.5x", 1}};
  for (auto c : texts) EXPECT_FLOAT_EQ(clampVolume(std::string_view(c.text)), c.expect) << c.text;
  EXPECT_FLOAT_EQ(clampVolume(std::numeric_limits<double>::infinity()), 1);
  EXPECT_FLOAT_EQ(clampVolume(0.7), 0.7f);
}

TEST(Volume, StoredVolumeIsReadBackAndJunkGivesFullVolume) {
  // A directory named after the process id, removed first, so the volume key starts out missing.
  auto dir = std::filesystem::temp_directory_path() / ("korv-vol-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto store = KeyValueStore::open(dir);
  ASSERT_TRUE(store);
  EXPECT_FLOAT_EQ(loadMasterVolume(store.get()), 1) << "missing gives full volume";
  saveMasterVolume(store.get(), 0.25f);
  EXPECT_FLOAT_EQ(loadMasterVolume(store.get()), 0.25f);
  store->set(kMasterVolumeKey, "loud");
  EXPECT_FLOAT_EQ(loadMasterVolume(store.get()), 1);
  EXPECT_FLOAT_EQ(loadMasterVolume(nullptr), 1) << "no store gives full volume";
}
