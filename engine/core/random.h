// Seedable pseudo-random source (xoshiro128**). Each Application owns one; scenes that need
// repeatable runs seed it. Not thread-safe: use from the main thread.
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 0x5EEDu) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextUInt();
  // Uniform float in [0, 1).
  float Value();
  // Uniform double in [0, 1).
  double NextDouble();
  // Uniform float in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);

 private:
  uint32_t _s[4]{};
};

}  // namespace engine
