/*
 * Checks the value rules of the two node types: equality and hash look at the tile alone, while
 * search nodes are ordered by cost. The sets and searches that hold nodes depend on these rules.
 */
#include "gameboard/grid_node.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "gameboard/path_node.h"
#include "gameboard/surface.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

TEST(GridNode, EqualityAndHashUseTheTileOnly) {
  GridNode a(Vector2Int(3, -4), 1.0f, 0.1f, 0.2f);
  GridNode b(Vector2Int(3, -4), -7.0f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_NE(a, GridNode(Vector2Int(-4, 3)));

  // The shift is done on unsigned bits, so it wraps: 0x40000000 << 2 leaves 0, and -1 << 2 gives
  // -4, which makes the last case 5 ^ -4 = -7.
  struct HashCase {
    Vector2Int tile;
    int32_t hash;
  };
  const HashCase cases[] = {{{1, 2}, 1 ^ 8}, {{-1, 0}, -1}, {{0, 0x40000000}, 0}, {{5, -1}, 5 ^ -4}};
  for (const HashCase& c : cases) EXPECT_EQ(GridNode(c.tile).GetHashCode(), c.hash);

  std::unordered_set<GridNode> set{a};
  // A set keeps the node it already has, so inserting a newer one for the same tile does not
  // update the elevation.
  EXPECT_FALSE(set.insert(b).second);
  EXPECT_EQ(set.begin()->Elevation, 1.0f);
}

TEST(PathNode, ConstructorsCostAndOrdering) {
  GridNode grid(Vector2Int(2, 3), 0.4f, 0.05f, 0.1f);
  PathNode converted = grid;
  EXPECT_EQ(converted.Coordinates, Vector2Int(2, 3));
  EXPECT_EQ(converted.Elevation, 0.4f);
  EXPECT_FALSE(converted.HasParent);
  EXPECT_EQ(converted.Surface, nullptr);

  std::vector<GridNode> tiles{GridNode(Vector2Int(0, 0), 0.25f)};
  Surface surface(tiles);
  PathNode onSurface(Vector2Int(1, 1), &surface, Vector2Int(0, 0));
  EXPECT_EQ(onSurface.Elevation, 0.25f);
  EXPECT_TRUE(onSurface.HasParent);
  EXPECT_EQ(onSurface.ParentCoordinates, Vector2Int(0, 0));
  EXPECT_EQ(onSurface.Surface, &surface);

  PathNode a(Vector2Int(0, 0), 1.0f), b(Vector2Int(0, 0), 2.0f, Vector2Int(1, 0));
  a.CostToThis = 3;
  a.CostToGoal = 1.5f;
  b.CostToThis = 4;
  b.CostToGoal = 0.5f;
  EXPECT_FLOAT_EQ(a.Cost(), 4.5f);
  // Both total 4.5, as 3 + 1.5 and 4 + 0.5. Raising b to 4.75 changes the order but not the
  // equality, which ignores cost.
  EXPECT_EQ(a.CompareTo(b), 0);
  b.CostToGoal = 0.75f;
  EXPECT_EQ(a.CompareTo(b), -1);
  EXPECT_EQ(b.CompareTo(a), 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), GridNode(Vector2Int(0, 0)).GetHashCode());
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
