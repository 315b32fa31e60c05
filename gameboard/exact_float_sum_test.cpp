/*
 * Checks the sum against hand-picked cases with known results, against non-finite inputs, and
 * against random values summed in a wider type. Comparisons are exact rather than within a
 * tolerance, since a single rounding leaves one right answer. The random test also shuffles, adds
 * and removes values to show that neither order nor history affects the result.
 */
#include "gameboard/exact_float_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Korvel::TORVExamples::Gameboard {
namespace {

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// Goes through Add alone, in list order; an empty list gives 0.
float SumOf(const std::vector<float>& values) {
  ExactFloatSum sum;
  for (float v : values) sum.Add(v);
  return sum.Value();
}

TEST(ExactFloatSum, GivesTheTrueSumRoundedOnce) {
  struct Case {
    const char* name;
    std::vector<float> values;
    float expected;
  };
  // Floats near 1e8 are 8 apart, so plain float addition would lose each 1 and end at 0 instead of
  // 4. In the last tie case kTiny lies far below the 64-bit window, so only the sticky bit can
  // push the result up to 16777218.
  const Case cases[] = {
      {"nothing", {}, 0.0f},
      {"a big value does not swallow small ones", {1e8f, 1.0f, 1.0f, 1.0f, 1.0f, -1e8f}, 4.0f},
      {"cancelling the largest floats", {kMax, kMax, -kMax, -kMax, 0.5f}, 0.5f},
      {"past the float range", {kMax, kMax}, kInf},
      {"below it", {-kMax, -kMax}, -kInf},
      {"denormals add exactly", {kTiny, kTiny, kTiny}, 3 * kTiny},
      {"a tie rounds to even", {16777216.0f, 1.0f}, 16777216.0f},
      {"just past a tie rounds up", {16777216.0f, 1.0f, kTiny}, 16777218.0f},
      {"negative results", {-3.0f, 1.0f}, -2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SumOf(c.values), c.expected);
  }
}

TEST(ExactFloatSum, InfinitiesAndNaNsFollowFloatArithmetic) {
  EXPECT_EQ(SumOf({1.0f, kInf, 2.0f}), kInf);
  EXPECT_EQ(SumOf({-kInf, 5.0f}), -kInf);
  // NaN compares unequal even to itself, so these cases need isnan.
  EXPECT_TRUE(std::isnan(SumOf({kInf, -kInf})));
  EXPECT_TRUE(std::isnan(SumOf({1.0f, kNaN})));

  ExactFloatSum sum;
  sum.Add(kNaN);
  sum.Add(kInf);
  sum.Add(2.5f);
  // Removing the NaN uncovers the infinity, and removing that uncovers the finite 2.5, which was
  // kept in the limbs throughout.
  sum.Subtract(kNaN);
  EXPECT_EQ(sum.Value(), kInf);
  sum.Subtract(kInf);
  EXPECT_EQ(sum.Value(), 2.5f);
}

// Values of a few exponents apart, few enough that a long double holds their sum exactly: the
// reference is that sum rounded once. Any order, and taking values out again, gives the same.
TEST(ExactFloatSum, MatchesAnExactReferenceInAnyOrderAndAfterRemovals) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> magnitude(-1000.0f, 1000.0f);
  for (int round = 0; round < 50; ++round) {
    std::vector<float> values(200);
    for (float& v : values) v = magnitude(random) / static_cast<float>(1 << (random() % 8));
    long double exact = 0;
    for (float v : values) exact += v;
    const float reference = static_cast<float>(exact);

    EXPECT_EQ(SumOf(values), reference);
    std::shuffle(values.begin(), values.end(), random);
    ExactFloatSum sum;
    for (float v : values) sum.Add(v);
    EXPECT_EQ(sum.Value(), reference);

    std::vector<float> extra(50);
    // These reach about 1e9, where floats are up to 64 apart, so a rounding sum would not return
    // to the reference after their removal.
    for (float& v : extra) v = magnitude(random) * 1e6f;
    for (float v : extra) sum.Add(v);
    for (float v : extra) sum.Subtract(v);
    EXPECT_EQ(sum.Value(), reference);
    for (float v : values) sum.Subtract(v);
    EXPECT_TRUE(sum.IsZero());
  }
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
