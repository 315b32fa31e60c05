/*
 * Checks the geometry, hash and debug drawing of tile squares. The first two tests use the same
 * 4-tile square to show that tile 4 is outside for containment, yet a square starting at 4 still
 * intersects. The drawing test collects the lines in a local recorder instead of a screen.
 */
#include "gameboard/bounds.h"

#include <gtest/gtest.h>

#include "engine/core/debug_draw.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

TEST(Bounds, ContainmentIsHalfOpen) {
  Bounds b(Vector2Int(0, 0), 4);
  struct Case {
    Vector2Int point;
    bool inside;
  };
  const Case cases[] = {{{0, 0}, true}, {{3, 3}, true}, {{4, 0}, false}, {{0, 4}, false}, {{-1, 2}, false}};
  for (const Case& c : cases) EXPECT_EQ(b.ContainsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST(Bounds, IntersectionIsClosedSoEdgesAndCornersTouch) {
  Bounds b(Vector2Int(0, 0), 4);
  struct Case {
    Bounds other;
    bool intersects;
  };
  // With edges 0 and 4, a square starting at 4 passes 0 + 4 >= 4, while one starting at 5 fails.
  const Case cases[] = {
      {Bounds({4, 4}, 2), true},    // corner contact
      {Bounds({4, 1}, 2), true},    // edge contact
      {Bounds({5, 0}, 2), false},   // one column apart
      {Bounds({-3, -3}, 3), true},  // touches the bottom-left corner
      {Bounds({1, 1}, 1), true},    // inside
      {Bounds({-10, -10}, 30), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.Intersects(c.other), c.intersects);
    // Swapping the operands exercises the other half of the range test, so the result must be
    // symmetric.
    EXPECT_EQ(c.other.Intersects(b), c.intersects);
  }
}

TEST(Bounds, CornersCentreEqualityAndHash) {
  Bounds b(Vector2Int(-3, -3), 3);
  // 3 / 2 truncates to 1 before the anchor is added: -3 + 1 = -2.
  EXPECT_EQ(b.Center(), Vector2Int(-2, -2));
  EXPECT_EQ(b.BottomLeft(), Vector2Int(-3, -3));
  EXPECT_EQ(b.BottomRight(), Vector2Int(0, -3));
  EXPECT_EQ(b.TopRight(), Vector2Int(0, 0));
  EXPECT_EQ(b.TopLeft(), Vector2Int(-3, 0));
  EXPECT_EQ(b, Bounds({-3, -3}, 3));
  EXPECT_NE(b, Bounds({-3, -3}, 4));
  EXPECT_NE(b, Bounds({-3, -2}, 3));
  EXPECT_EQ(Bounds({1, 2}, 5).GetHashCode(), ((1 ^ 8) * 397) ^ 5);
  // x = -1 becomes 2^32 - 1 unsigned; times 397 it wraps to -397.
  EXPECT_EQ(Bounds({-1, 0}, 0).GetHashCode(), -397);
}

TEST(Bounds, DrawGizmosDrawsFourEdgesAtHeightZero) {
  engine::DebugDraw draw;
  // DrawGizmos takes no target and draws to the current DebugDraw, so the local one must be
  // current during the call.
  engine::DebugDrawScope scope(draw);
  Bounds({2, 1}, 4).DrawGizmos(0.5f, engine::Color::red());
  ASSERT_EQ(draw.lines().size(), 4u);
  std::vector<engine::Vector3> corners;
  for (const auto& line : draw.lines()) {
    EXPECT_EQ(line.color, engine::Color::red());
    EXPECT_EQ(line.from.y, 0.0f);
    corners.push_back(line.from);
  }
  EXPECT_EQ(corners[0], engine::Vector3(1.0f, 0.0f, 0.5f));
  EXPECT_EQ(corners[1], engine::Vector3(3.0f, 0.0f, 0.5f));
  EXPECT_EQ(corners[2], engine::Vector3(3.0f, 0.0f, 2.5f));
  EXPECT_EQ(corners[3], engine::Vector3(1.0f, 0.0f, 2.5f));
  // The last edge ends where the first began, closing the outline.
  EXPECT_EQ(draw.lines()[3].to, corners[0]);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
