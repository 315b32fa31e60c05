// Knuth's subtractive pseudo-random generator (the ran3 scheme with a 55-entry table), seeded
// with a 32-bit integer. Used where a colour must follow from an identifier alone.
#pragma once

#include <array>
#include <cstdint>

namespace Korvel::TORVExamples::Helpers {

class SubtractiveRandom {
 public:
  explicit SubtractiveRandom(int32_t seed);
  // Uniform in [0, 1).
  double NextDouble();

 private:
  int32_t InternalSample();
  std::array<int32_t, 56> _seedArray{};
  int _inext = 0;
  int _inextp = 21;
};

}  // namespace Korvel::TORVExamples::Helpers
