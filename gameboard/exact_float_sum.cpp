/*
 * Splits each float into sign, exponent and mantissa and adds the mantissa as an integer into a
 * 320-bit two's complement number, so rounding waits until a result is read. Accumulate sends
 * finite values to AddShifted and only counts infinities and NaNs, which leave the limbs
 * untouched. Value takes the magnitude, finds its top bit and converts a window of at most 64 bits
 * to a float.
 */
#include "gameboard/exact_float_sum.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Korvel::TORVExamples::Gameboard {

namespace {

using Limbs = std::array<uint64_t, 5>;

// Inverts and adds one; the carry moves on only while a limb wraps to zero.
Limbs Negated(const Limbs& limbs) {
  Limbs out{};
  uint64_t carry = 1;
  for (size_t i = 0; i < limbs.size(); ++i) {
    uint64_t inverted = ~limbs[i];
    out[i] = inverted + carry;
    carry = (carry != 0 && out[i] == 0) ? 1 : 0;
  }
  return out;
}

// Bits [start, start + 63] of `limbs`.
uint64_t Window(const Limbs& limbs, int start) {
  const size_t limb = static_cast<size_t>(start / 64);
  const int offset = start % 64;
  uint64_t bits = limbs[limb] >> offset;
  // The offset test avoids a shift by 64, which is undefined; past the last limb the high bits
  // stay zero.
  if (offset != 0 && limb + 1 < limbs.size()) bits |= limbs[limb + 1] << (64 - offset);
  return bits;
}

bool AnyBitBelow(const Limbs& limbs, int start) {
  const size_t limb = static_cast<size_t>(start / 64);
  for (size_t i = 0; i < limb; ++i) {
    if (limbs[i] != 0) return true;
  }
  const int offset = start % 64;
  return offset != 0 && (limbs[limb] & ((uint64_t{1} << offset) - 1)) != 0;
}

}  // namespace

// Removal takes the same path with the direction flipped: `negative != subtract` is true when the
// magnitude must be taken off, so subtracting -2 adds 2.
void ExactFloatSum::Accumulate(float value, bool subtract) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const uint32_t exponent = (bits >> 23) & 0xffu;
  const uint32_t fraction = bits & 0x7fffffu;
  const int64_t step = subtract ? -1 : 1;
  if (exponent == 0xffu) {
    if (fraction != 0) {
      _nans += step;
    } else if (negative) {
      _negativeInfinities += step;
    } else {
      _positiveInfinities += step;
    }
    return;
  }
  if (exponent == 0) {
    // A denormal has no implicit leading bit and is already in units of 2^-149; a zero of either
    // sign changes nothing.
    if (fraction != 0) AddShifted(fraction, 0, negative != subtract);
    return;
  }
  // A normal float is (fraction | 2^23) * 2^(exponent - 150) = that mantissa * 2^-149 * 2^(exponent - 1).
  AddShifted(fraction | 0x800000u, static_cast<int>(exponent) - 1, negative != subtract);
}

// For 1.0f the mantissa is 2^23 and the shift 126, giving limb 1 and offset 62: the low part
// becomes 0 and the high part 2^21 lands in limb 2, which is bit 149. The largest shift, 253,
// still fits, its high part going to limb 4.
void ExactFloatSum::AddShifted(uint64_t mantissa, int shift, bool subtract) {
  size_t limb = static_cast<size_t>(shift / 64);
  const int offset = shift % 64;
  const uint64_t parts[2] = {mantissa << offset, offset == 0 ? 0 : mantissa >> (64 - offset)};
  uint64_t carry = 0;
  for (size_t i = limb; i < _limbs.size(); ++i) {
    const uint64_t part = i - limb < 2 ? parts[i - limb] : 0;
    if (part == 0 && carry == 0 && i - limb >= 2) break;
    const uint64_t before = _limbs[i];
    if (subtract) {
      const uint64_t taken = before - part - carry;
      // A borrow out of the top limb is dropped, which is what leaves a negative sum in two's
      // complement.
      carry = (before < part || (before == part && carry != 0)) ? 1 : 0;
      _limbs[i] = taken;
    } else {
      const uint64_t sum = before + part + carry;
      carry = (sum < before || (carry != 0 && sum == before)) ? 1 : 0;
      _limbs[i] = sum;
    }
  }
}

bool ExactFloatSum::IsZero() const {
  if (_nans != 0 || _positiveInfinities != 0 || _negativeInfinities != 0) return false;
  for (uint64_t limb : _limbs) {
    if (limb != 0) return false;
  }
  return true;
}

float ExactFloatSum::Value() const {
  if (_nans > 0 || (_positiveInfinities > 0 && _negativeInfinities > 0)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (_positiveInfinities > 0) return std::numeric_limits<float>::infinity();
  if (_negativeInfinities > 0) return -std::numeric_limits<float>::infinity();

  const bool negative = (_limbs.back() >> 63) != 0;
  // Rounding the magnitude makes a sum and its negation round alike.
  const Limbs magnitude = negative ? Negated(_limbs) : _limbs;
  int top = -1;
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (magnitude[static_cast<size_t>(i)] != 0) {
      top = i * 64 + 63 - std::countl_zero(magnitude[static_cast<size_t>(i)]);
      break;
    }
  }
  if (top < 0) return 0.0f;
  float rounded;
  if (top < 64) {
    // Below 2^64 units the integer converts with one rounding, and scaling by 2^-149 is exact:
    // values under 2^24 units are exact floats (normal or denormal), larger ones are normal.
    rounded = std::ldexp(static_cast<float>(magnitude[0]), -149);
  } else {
    // The top 64 bits with a sticky bit for everything below: 40 bits beyond a float's
    // mantissa, so the conversion rounds exactly as the whole number would.
    const int start = top - 63;
    uint64_t window = Window(magnitude, start);
    if (AnyBitBelow(magnitude, start)) window |= 1;
    rounded = std::ldexp(static_cast<float>(window), start - 149);
  }
  return negative ? -rounded : rounded;
}

}  // namespace Korvel::TORVExamples::Gameboard
