/*
 * Compares the number and value texts with exact expected strings. The first three tests walk
 * tables of input and text and stream the failing input, so a broken row identifies itself. The
 * last test covers the composite forms built from several components.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/format.h"

using namespace engine;
using namespace engine::fmtx;

TEST(Format, FixedDecimals) {
  struct Case {
    double v;
    int n;
    const char* text;
  };
  // 9.999 carries through all its nines into a new leading digit. The float literals widen to
  // double with their single-precision error kept, and that widened value is what gets rounded.
  const Case cases[] = {
      {0.0, 2, "0.00"},       {1.0, 2, "1.00"},         {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},
      {1.005f, 2, "1.00"},    {2.5, 0, "3"},            {-2.5, 0, "-3"},        {-0.001, 2, "0.00"},
      {9.999, 2, "10.00"},    {123456.789, 2, "123456.79"}, {0.5f, 4, "0.5000"}, {1.234567f, 5, "1.23457"},
      {-1e-7, 5, "0.00000"},  {0.33333334f, 4, "0.3333"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fixed(c.v, c.n), c.text) << c.v << " F" << c.n;
  EXPECT_EQ(F2(NAN), "NaN");
  EXPECT_EQ(F2(-INFINITY), "-Infinity");
}

TEST(Format, GeneralHasSevenSignificantDigits) {
  struct Case {
    float v;
    const char* text;
  };
  // 1234567 has exponent 6 and stays plain, while 12345678 has exponent 7, so it turns scientific
  // and its eight digits round to 1.234568. At the small end, 0.0001 is the last plain power of
  // ten.
  const Case cases[] = {
      {0.0f, "0"},          {1.0f, "1"},           {0.1f, "0.1"},         {1.5f, "1.5"},
      {-2.25f, "-2.25"},    {1.0f / 3, "0.3333333"}, {123456.7f, "123456.7"}, {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E+07"}, {0.0001f, "0.0001"}, {0.00001f, "1E-05"}, {0.7f, "0.7"},
      {100.0f, "100"},      {3.14159265f, "3.141593"},
  };
  for (const auto& c : cases) EXPECT_EQ(General(c.v), c.text) << c.v;
}

TEST(Format, ZeroHashDropsAZeroDecimal) {
  struct Case {
    double v;
    const char* text;
  };
  // 12.96 rounds to 13.0 first and only then loses its decimal.
  const Case cases[] = {{0.0, "0"}, {1.0, "1"}, {1.25, "1.3"}, {1.04, "1"}, {12.96, "13"}, {-0.04, "0"}, {-3.35, "-3.4"}};
  for (const auto& c : cases) EXPECT_EQ(ZeroHash(c.v), c.text) << c.v;
}

TEST(Format, DefaultValueTexts) {
  EXPECT_EQ(ToString(Vector3{1, -2.5f, 0.125f}), "(1.00, -2.50, 0.13)");
  EXPECT_EQ(ToString(Vector2{0.5f, 3}), "(0.50, 3.00)");
  EXPECT_EQ(ToString(Quaternion::identity()), "(0.00000, 0.00000, 0.00000, 1.00000)");
  EXPECT_EQ(ToString(Color{1, 0.5f, 0, 1}), "RGBA(1.000, 0.500, 0.000, 1.000)");
  EXPECT_EQ(ToString(Vector3{1.23456f, 0, 0}, 4), "(1.2346, 0.0000, 0.0000)");
}
