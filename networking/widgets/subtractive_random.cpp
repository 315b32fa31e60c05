/*
 * Fills a table from the seed, mixes it in four passes, then makes each sample from the difference
 * of two entries.
 */
#include "networking/widgets/subtractive_random.h"

#include <cstdlib>
#include <limits>

namespace Korvel::TORVExamples::Helpers {

namespace {
constexpr int32_t kMBig = std::numeric_limits<int32_t>::max();
constexpr int32_t kMSeed = 161803398;
}  // namespace

SubtractiveRandom::SubtractiveRandom(int32_t seed) {
  // The magnitude of the smallest int32_t does not fit in an int32_t, so std::abs cannot be used
  // on it.
  int32_t subtraction = seed == std::numeric_limits<int32_t>::min() ? kMBig : std::abs(seed);
  int32_t mj = kMSeed - subtraction;
  _seedArray[55] = mj;
  int32_t mk = 1;
  for (int i = 1; i < 55; ++i) {
    // 21 and 55 share no factor, so indices 1 to 54 are each filled once: 21, 42, 8 and so on.
    int ii = (21 * i) % 55;
    _seedArray[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += kMBig;
    mj = _seedArray[ii];
  }
  for (int k = 1; k < 5; ++k)
    for (int i = 1; i < 56; ++i) {
      int64_t v = static_cast<int64_t>(_seedArray[i]) - _seedArray[1 + (i + 30) % 55];
      if (v < 0) v += kMBig;
      _seedArray[i] = static_cast<int32_t>(v);
    }
}

int32_t SubtractiveRandom::InternalSample() {
  if (++_inext >= 56) _inext = 1;
  if (++_inextp >= 56) _inextp = 1;
  int64_t ret = static_cast<int64_t>(_seedArray[_inext]) - _seedArray[_inextp];
  // A sample of kMBig would make NextDouble return 1.0.
  if (ret == kMBig) --ret;
  if (ret < 0) ret += kMBig;
  _seedArray[_inext] = static_cast<int32_t>(ret);
  return static_cast<int32_t>(ret);
}

double SubtractiveRandom::NextDouble() { return InternalSample() * (1.0 / kMBig); }

}  // namespace Korvel::TORVExamples::Helpers
