// xoshiro256** (Blackman & Vigna) with splitmix64 seeding; the global instance.
#include "engine/core/random.h"

#include <chrono>
#include <random>

namespace korv {

namespace {

// Each call advances the caller's counter by a fixed constant and scrambles the new value with
// shifts, xors and multiplies; the counter is passed by reference so successive calls continue one
// stream.
uint64_t splitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must be 1..63, since k = 0 would shift by 64, which is undefined for a 64-bit value; the
// callers here pass only 7 and 45.
constexpr uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// The clock is xored with two 32-bit draws from std::random_device, which may throw when the
// system offers no entropy source.
uint64_t freshSeed() {
  uint64_t t =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    uint64_t r = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return r ^ t;
  } catch (...) {
    return t;  // no entropy device: the clock alone is good enough for a game
  }
}

}  // namespace

void Random::seed(uint64_t seed) {
  uint64_t sm = seed;
  // Four successive splitmix64 outputs from the one seed fill the state, so equal seeds always
  // give equal states.
  for (auto& s : s_) s = splitMix64(sm);
}

uint64_t Random::nextU64() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Random::next() {
  // The top 53 bits are scaled by 2^-53, so the largest result is (2^53 - 1) / 2^53 and 1.0 is
  // never returned.
  return static_cast<double>(nextU64() >> 11) * 0x1.0p-53;
}

int Random::intBetween(int lo, int hiInclusive) {
  if (hiInclusive <= lo) return lo;
  // The span is widened to 64 bits so that lo = INT_MIN, hi = INT_MAX gives 2^32 without
  // overflowing.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hiInclusive) - lo) + 1;
  // Rejection sampling keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // Values below limit map onto the span evenly: for span 3, UINT64_MAX is a multiple of 3, so
  // only r = UINT64_MAX is rejected.
  uint64_t r;
  do r = nextU64();
  while (r >= limit);
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(r % span));
}

Random& globalRandom() {
  // A function-local static is built once, on first use, from freshSeed; seedGlobalRandom later
  // reseeds this same instance.
  static Random instance(freshSeed());
  return instance;
}

void seedGlobalRandom(uint64_t seed) {
  globalRandom().seed(seed);
}

}  // namespace korv
