// Our own sin, cos and atan2 agree with the C library to within a few units in the last place
// over the angles a run meets, and keep the library's quadrants and special cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/portable_math.h"

namespace korv {
namespace {

TEST(PortableMath, AgreesWithTheLibraryAcrossTheRange) {
  // Angles from -1000 to 1000 rad in odd steps, and the grid of directions the game aims in.
  for (double x = -1000; x <= 1000; x += 0.37731) {
    EXPECT_NEAR(portableSin(x), std::sin(x), 4e-16) << x;
    EXPECT_NEAR(portableCos(x), std::cos(x), 4e-16) << x;
  }
  for (double y = -3; y <= 3; y += 0.25)
    for (double x = -3; x <= 3; x += 0.25) {
      if (x == 0 && y == 0) continue;
      EXPECT_NEAR(portableAtan2(y, x), std::atan2(y, x), 2e-15) << y << ", " << x;
      EXPECT_DOUBLE_EQ(portableHypot(x, y), std::hypot(x, y));
    }
}

TEST(PortableMath, QuadrantsAndSpecialCases) {
  const double pi = 3.141592653589793, inf = std::numeric_limits<double>::infinity();
  const struct {
    double y, x, expect;
  } cases[] = {{0, 1, 0}, {1, 0, pi / 2}, {0, -1, pi}, {-0.0, -1, -pi}, {-1, 0, -pi / 2},
               {1, 1, pi / 4}, {-1, -1, -3 * pi / 4}, {0, 0, 0}, {1, inf, 0}, {inf, 1, pi / 2},
               {inf, -inf, 3 * pi / 4}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(portableAtan2(c.y, c.x), c.expect) << c.y << ", " << c.x;
  EXPECT_TRUE(std::isnan(portableSin(inf)));
  EXPECT_TRUE(std::isnan(portableAtan2(std::nan(""), 1)));
  EXPECT_EQ(portableSin(0), 0);
  EXPECT_EQ(portableCos(0), 1);
}

}  // namespace
}  // namespace korv
