// Random: the program's one seedable source of random numbers. xoshiro256** seeded through
// splitmix64, so a given seed gives the same sequence on every platform and compiler.
#pragma once
#include <array>
#include <cstdint>

namespace korv {

class Random {
 public:
  explicit Random(uint64_t seed) { this->seed(seed); }

  void seed(uint64_t seed);
  /// Next raw 64-bit output.
  uint64_t nextU64();
  /// Uniform in [0, 1), 53 bits of precision.
  double next();
  /// Uniform in [a, b) (or [b, a) when b < a).
  double between(double a, double b) { return a + (b - a) * next(); }
  /// Uniform integer in [lo, hiInclusive]; returns lo when hiInclusive < lo.
  int intBetween(int lo, int hiInclusive);
  /// The whole generator state, to resume a sequence exactly (replays).
  std::array<uint64_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }
  void setState(const std::array<uint64_t, 4>& s) {
    for (int i = 0; i < 4; ++i) s_[i] = s[i];
  }

 private:
  uint64_t s_[4];
};

/// The program-wide instance. Seeded from the OS entropy source and the clock until
/// `seedGlobalRandom` is called (for `--seed N`).
Random& globalRandom();
void seedGlobalRandom(uint64_t seed);

}  // namespace korv
