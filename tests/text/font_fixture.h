// Loads the game's fonts from assets/fonts into a FontLibrary for the text tests.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/text/font_library.h"

namespace korv::test {

// Reads the whole file as bytes; a missing file yields an empty vector, which addFont rejects.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void loadGameFonts(FontLibrary& lib) {
  const std::string dir = std::string(KORV_SOURCE_DIR) + "/assets/fonts/";
  struct Entry {
    const char* family;
    int weight;
    const char* file;
  };
  // Exo 2 is registered first, so it becomes the default fallback family that the lookup tests
  // expect.
  for (const Entry& e :
       {Entry{"Exo 2", 500, "Exo2_500Medium.ttf"}, Entry{"Exo 2", 600, "Exo2_600SemiBold.ttf"},
        Entry{"Exo 2", 700, "Exo2_700Bold.ttf"}, Entry{"Orbitron", 500, "Orbitron_500Medium.ttf"},
        Entry{"Orbitron", 700, "Orbitron_700Bold.ttf"}}) {
    // A rejected file fails the test and returns from this helper, so the remaining fonts are not
    // loaded.
    ASSERT_TRUE(lib.addFont(e.family, e.weight, readFile(dir + e.file))) << e.file;
  }
}

class GameFonts : public ::testing::Test {
 protected:
  // Each test gets a fresh library, so added faces and fallback changes do not carry over.
  void SetUp() override { loadGameFonts(fonts); }
  FontLibrary fonts;
};

}  // namespace korv::test
