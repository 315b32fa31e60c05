/*
 * Checks the fitting, deviation, distance and sorted-insertion helpers against results that can be
 * worked out by hand. Insertion is judged by the order of tags in a string, and the plane fits run
 * on a small synthetic height window whose slope fixes the expected normal. Floating-point fits
 * are compared within tolerances.
 */
#include "gameboard/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Korvel::TORVExamples::Gameboard {
namespace {

using engine::Vector3;

// The comparison ignores the tag, so elements with equal keys stay distinguishable and the result
// shows where in a run the new one landed.
struct Tagged {
  int key;
  char tag;
};
int CompareKeys(const Tagged& a, const Tagged& b) { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }

std::string Tags(const std::vector<Tagged>& list) {
  std::string s;
  for (const Tagged& t : list) s += t.tag;
  return s;
}

TEST(Utils, InsertIntoSortedListStopsAtTheFirstEqualElementProbed) {
  struct Case {
    std::vector<Tagged> list;
    Tagged value;
    const char* expected;
  };
  const Case cases[] = {
      {{}, {5, 'x'}, "x"},
      {{{1, 'a'}, {3, 'b'}}, {2, 'x'}, "axb"},
      {{{1, 'a'}, {3, 'b'}}, {4, 'x'}, "abx"},
      // The bisection probes index 2 first and inserts there, in the middle of the run of 2s.
      {{{1, 'a'}, {2, 'b'}, {2, 'c'}, {2, 'd'}, {3, 'e'}}, {2, 'x'}, "abxcde"},
      // Probes index 2 (a 3), then index 1 (a 2): goes in front of the second 2.
      {{{2, 'a'}, {2, 'b'}, {3, 'c'}, {3, 'd'}}, {2, 'x'}, "axbcd"},
      {{{2, 'a'}, {2, 'b'}, {2, 'c'}}, {2, 'x'}, "axbc"},
  };
  for (const Case& c : cases) {
    std::vector<Tagged> list = c.list;
    Utils::InsertIntoSortedList(list, c.value, CompareKeys);
    EXPECT_EQ(Tags(list), c.expected);
  }
}

TEST(Utils, StandardDeviationIsThePopulationDeviation) {
  struct Case {
    std::vector<float> samples;
    float expected;
  };
  // The last case has mean 5 and squared deviations summing to 32; 32 / 8 = 4 gives 2. Dividing by
  // 7, as a sample deviation does, would give about 2.14 and fail.
  const Case cases[] = {{{}, 0.0f}, {{5.0f}, 0.0f}, {{1.0f, 3.0f}, 1.0f}, {{2, 4, 4, 4, 5, 5, 7, 9}, 2.0f}};
  for (const Case& c : cases) EXPECT_NEAR(Utils::CalculateStandardDeviation(c.samples), c.expected, 1e-6f);
}

// A 3x3 window of 0.15 m tiles with heights y = sx * x + sz * z.
std::vector<Vector3> Window(float sx, float sz) {
  // The offsets are symmetric around x = 1, z = 2, so the mean has exactly those coordinates up to
  // rounding, whatever the slopes.
  std::vector<Vector3> points;
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      float x = 1.0f + 0.15f * static_cast<float>(i), z = 2.0f + 0.15f * static_cast<float>(j);
      points.emplace_back(x, sx * x + sz * z, z);
    }
  }
  return points;
}

TEST(Utils, FastFitPlaneNormals) {
  Vector3 position, normal;
  Utils::FastFitPlane(Window(0, 0), position, normal);
  EXPECT_EQ(normal, Vector3(0, 1, 0));
  EXPECT_NEAR(position.x, 1.0f, 1e-6f);
  EXPECT_NEAR(position.z, 2.0f, 1e-6f);

  // With slope 0.5 along z the y row has weight 1 and the z row 1/16 in relative units. Their sum
  // is proportional to (0, 31/32, -31/64), which normalises to the direction (0, 1, -0.5).
  Utils::FastFitPlane(Window(0, 0.5f), position, normal);
  Vector3 expected = Vector3(0, 1, -0.5f).normalized();
  EXPECT_NEAR(Vector3::Distance(normal, expected), 0.0f, 1e-4f);
  // Tilted only towards x: the normal has no z part, so its angle to forward is 90 degrees.
  Utils::FastFitPlane(Window(0.5f, 0), position, normal);
  EXPECT_NEAR(normal.z, 0.0f, 1e-6f);
  EXPECT_NEAR(Vector3::Angle(Vector3::forward(), normal), 90.0f, 1e-3f);
  // At exactly 45 degrees the weighted axes cancel; the fit reports no normal.
  Utils::FastFitPlane(Window(0, 1.0f), position, normal);
  EXPECT_LT(normal.magnitude(), 1e-3f);

  // Position still holds the previous window's mean here, so the zero check proves that too few
  // points reset it.
  std::vector<Vector3> two{{0, 0, 0}, {1, 0, 0}};
  Utils::FastFitPlane(two, position, normal);
  EXPECT_EQ(position, Vector3::zero());
  EXPECT_EQ(normal, Vector3::zero());
}

TEST(Utils, FitLineAndFitPlane) {
  std::vector<Vector3> line;
  for (int i = 0; i < 10; ++i) line.emplace_back(static_cast<float>(i), 2.0f * static_cast<float>(i), 1.0f);
  Vector3 origin, direction;
  Utils::FitLine(line, origin, direction, 10);
  EXPECT_NEAR(origin.x, 4.5f, 1e-5f);
  // A line has no preferred sense, so the absolute value accepts either sign of the direction.
  EXPECT_NEAR(std::fabs(Vector3::Dot(direction, Vector3(1, 2, 0).normalized())), 1.0f, 1e-5f);

  Vector3 position, normal;
  // Ten iterations are split into five for each of the two line fits.
  Utils::FitPlane(Window(0, 0), position, normal, 10);
  EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-5f);
  EXPECT_NEAR(position.x, 1.0f, 1e-5f);
}

TEST(Utils, TileDistances) {
  EXPECT_EQ(Utils::ManhattanDistance(Vector2Int(0, 0), Vector2Int(1, 1)), 2);
  // |-2 - 1| + |3 - (-1)| = 3 + 4 = 7, which covers differences of both signs.
  EXPECT_EQ(Utils::ManhattanDistance(Vector2Int(-2, 3), Vector2Int(1, -1)), 7);
  EXPECT_FLOAT_EQ(Utils::EuclideanDistance(Vector2Int(0, 0), Vector2Int(3, -4)), 5.0f);
  PathNode a(Vector2Int(1, 1), 0.0f), b(Vector2Int(2, 2), 0.0f);
  EXPECT_EQ(Utils::ManhattanDistance(a, b), 2);
  EXPECT_FLOAT_EQ(Utils::EuclideanDistance(a, b), std::sqrt(2.0f));
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
