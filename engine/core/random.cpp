/*
 * Expands a 64-bit seed into four state words, which NextUInt advances and the other methods scale
 * into their ranges. NextDouble uses two outputs, an empty integer Range none and the rest one, so
 * adding or reordering calls changes the later values of a seeded run.
 */
#include "engine/core/random.h"

namespace engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
  uint64_t x = seed;
  // The two outputs come from different counter values and cannot both be zero, which matters
  // because an all-zero state would stay zero forever.
  uint64_t a = SplitMix(x), b = SplitMix(x);
  _s[0] = static_cast<uint32_t>(a);
  _s[1] = static_cast<uint32_t>(a >> 32);
  _s[2] = static_cast<uint32_t>(b);
  _s[3] = static_cast<uint32_t>(b >> 32);
}

uint32_t Random::NextUInt() {
  uint32_t result = Rotl(_s[1] * 5, 7) * 9;
  uint32_t t = _s[1] << 9;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 11);
  return result;
}

float Random::Value() { return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777216.0f); }

double Random::NextDouble() {
  // 27 high bits and 26 low bits make the 53 a double holds exactly.
  uint64_t hi = NextUInt() >> 5, lo = NextUInt() >> 6;
  return static_cast<double>(hi * 67108864ULL + lo) * (1.0 / 9007199254740992.0);
}

float Random::Range(float minInclusive, float maxInclusive) {
  // Dividing by 2^24 - 1, not by 2^24 as in Value, lets t reach 1 and so include the maximum.
  float t = static_cast<float>(NextUInt() >> 8) * (1.0f / 16777215.0f);
  return minInclusive + (maxInclusive - minInclusive) * t;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Scales by taking the high half of the product: for Range(0, 10), an output of 2^31 gives 5.
  // The 64-bit arithmetic covers even the full int range.
  return static_cast<int>(minInclusive + static_cast<int64_t>((static_cast<uint64_t>(NextUInt()) * span) >> 32));
}

}  // namespace engine
