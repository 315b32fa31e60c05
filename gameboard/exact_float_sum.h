// An exact running sum of single-precision floats: values can be added and taken out again in
// any order, and Value() is always the true sum of the values held, rounded once to a float.
// The sum is kept in fixed point wide enough for every finite float (units of 2^-149, the
// smallest denormal) with 2^43 values of headroom, so no addition ever rounds; infinities and
// NaNs are counted apart and give the result IEEE arithmetic would (NaN, or an infinity).
// Surfaces keep their elevation with it, so a change costs by the tiles it touches while the
// result stays the same whichever order the tiles arrived in.
#pragma once

#include <array>
#include <cstdint>

namespace Korvel::TORVExamples::Gameboard {

class ExactFloatSum {
 public:
  void Add(float value) { Accumulate(value, false); }
  // Takes out a value added before (the sum of what is left is exact again).
  void Subtract(float value) { Accumulate(value, true); }
  void Clear() { *this = ExactFloatSum(); }

  // The exact sum rounded to the nearest float (ties to even; beyond the float range an
  // infinity). NaN when a NaN is held or both infinities are.
  float Value() const;
  bool IsZero() const;

 private:
  static constexpr int kLimbs = 5;  // 320 bits: 277 for the float range, the rest headroom and sign

  void Accumulate(float value, bool subtract);
  void AddShifted(uint64_t mantissa, int shift, bool subtract);

  std::array<uint64_t, kLimbs> _limbs{};  // two's complement, least significant first
  int64_t _nans = 0;
  int64_t _positiveInfinities = 0;
  int64_t _negativeInfinities = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard
