// FontLibrary lookup: CSS weight matching, family lists, fallback and bad input.
#include <gtest/gtest.h>

#include "engine/text/font_library.h"
#include "text/font_fixture.h"

namespace korv {
namespace {

using test::GameFonts;

// Only 500, 600 and 700 exist for Exo 2, and only 500 and 700 for Orbitron, so the other requests
// show the search order: 400 tries 500 first, 300 finds nothing lighter and goes heavier, 550 goes
// up to 600, and 600 on Orbitron looks heavier first and gets 700.
TEST_F(GameFonts, WeightMatchingFollowsCss) {
  struct Case {
    const char* family;
    int want;
    const char* gotFamily;
    int gotWeight;
  };
  const Case cases[] = {
      {"'Exo 2', sans-serif", 500, "exo 2", 500},
      {"'Exo 2', sans-serif", 600, "exo 2", 600},
      {"'Exo 2', sans-serif", 700, "exo 2", 700},
      {"'Exo 2', sans-serif", 400, "exo 2", 500},
      {"'Exo 2', sans-serif", 300, "exo 2", 500},
      {"'Exo 2', sans-serif", 900, "exo 2", 700},
      {"'Exo 2', sans-serif", 550, "exo 2", 600},
      {"Orbitron, sans-serif", 600, "orbitron", 700},
      {"Orbitron, sans-serif", 400, "orbitron", 500},
      {"Orbitron", 800, "orbitron", 700},
      {"Orbitron", 500, "orbitron", 500},
  };
  // Matched families come back lowercased, with quotes and generic names dropped.
  for (const Case& c : cases) {
    auto m = fonts.match(c.family, c.want);
    ASSERT_TRUE(m) << c.family;
    EXPECT_EQ(m->family, c.gotFamily) << c.family << " " << c.want;
    EXPECT_EQ(m->weight, c.gotWeight) << c.family << " " << c.want;
  }
}

TEST_F(GameFonts, FamilyListsAreNormalizedAndFallBack) {
  EXPECT_EQ(fonts.match("\"EXO 2\"", 600)->family, "exo 2");
  EXPECT_EQ(fonts.match("  orbitron ", 700)->family, "orbitron");
  // The first registered family of the list wins, generic names fall through.
  EXPECT_EQ(fonts.match("Comic Sans, Orbitron, sans-serif", 700)->family, "orbitron");
  // Nothing known: the fallback, which defaults to the first family added.
  EXPECT_EQ(fonts.match("Comic Sans, sans-serif", 600)->family, "exo 2");
  // An empty list gets the fallback, Exo 2, which has a 600 face of its own.
  EXPECT_EQ(fonts.match("", 600)->weight, 600);
  // Quotes are stripped here too; Orbitron has no 600, so the heavier 700 is chosen.
  fonts.setFallbackFamily("'Orbitron'");
  auto m = fonts.match("Nope", 600);
  EXPECT_EQ(m->family, "orbitron");
  EXPECT_EQ(m->weight, 700);
}

// Bytes that are not a font are refused and leave the count at zero.
TEST(FontLibrary, RejectsBadBytesAndEmptyLibraryMatchesNothing) {
  FontLibrary lib;
  EXPECT_FALSE(lib.match("Orbitron", 700));
  EXPECT_FALSE(lib.addFont("Junk", 400, {}));
  EXPECT_FALSE(lib.addFont("Junk", 400, {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}));
  EXPECT_EQ(lib.fontCount(), 0);
  EXPECT_FALSE(lib.match("Junk", 400));
}

// Keywords map to numbers, spaces are trimmed, unknown words give 400 and numbers above 1000 are
// clamped.
TEST(FontWeight, ParsesCssValues) {
  EXPECT_EQ(parseFontWeight("bold"), 700);
  EXPECT_EQ(parseFontWeight("normal"), 400);
  EXPECT_EQ(parseFontWeight(""), 400);
  EXPECT_EQ(parseFontWeight(" 600 "), 600);
  EXPECT_EQ(parseFontWeight("italic"), 400);
  EXPECT_EQ(parseFontWeight("5000"), 1000);
}

}  // namespace
}  // namespace korv
