/*
 * Checks how the tree places, finds, removes and draws grid nodes, using small sets whose quads
 * can be worked out by hand. A requested size of 66 yields root squares of 64 tiles, centred on
 * multiples of 64. Nodes go to the root covering their tile, a fifth node splits a leaf, and
 * removal folds empty groups back. Expected lists are compared in order, so the visiting order of
 * queries and drawing is checked too.
 */
#include "gameboard/spatial_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/debug_draw.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

std::vector<GridNode> Nodes(std::initializer_list<Vector2Int> tiles) {
  std::vector<GridNode> nodes;
  for (Vector2Int t : tiles) nodes.emplace_back(t, 1.0f);
  return nodes;
}

std::vector<Vector2Int> TilesOf(const std::vector<GridNode>& nodes) {
  std::vector<Vector2Int> tiles;
  for (const GridNode& n : nodes) tiles.push_back(n.Coordinates);
  return tiles;
}

TEST(SpatialTree, RootCentresAndKeys) {
  SpatialTree tree(66);
  struct Case {
    Vector2Int tile;
    Vector2Int centre;
    int64_t key;
  };
  // A root reaches from its centre - 32 to its centre + 31, so -32 and 31 snap to 0, while 32 goes
  // to 64 and -33 to -64.
  const Case cases[] = {
      {{-1, -1}, {0, 0}, 0},
      {{32, 0}, {64, 0}, 3},
      {{-33, 0}, {-64, 0}, -2},
      {{-32, 31}, {0, 0}, 0},
      {{95, 0}, {64, 0}, 3},
      {{96, 0}, {128, 0}, 10},
      // The pairing of root indices (a, b) = centre / 64.
      {{0, 64}, {0, 64}, 2},
      {{64, 64}, {64, 64}, 4},
      {{0, -64}, {0, -64}, -1},
      {{-64, -64}, {-64, -64}, 1},
      {{-64, 64}, {-64, 64}, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tile.x << "," << c.tile.y);
    EXPECT_EQ(tree.SnapToGrid(c.tile), c.centre);
    EXPECT_EQ(tree.GetKey(c.tile), c.key);
  }
}

TEST(SpatialTree, FifthNodeSubdividesRootIntoRank5Children) {
  SpatialTree tree(66);
  // Four nodes fit in one leaf; the fifth, (-10, -10), forces the split and then shares child 0
  // with (-20, -20).
  auto nodes = Nodes({{-20, -20}, {-20, 20}, {20, -20}, {20, 20}, {-10, -10}});
  ASSERT_TRUE(tree.Insert(nodes));
  ASSERT_EQ(tree.RootCount(), 1u);
  const SpatialTree::Quad& root = *tree.Roots()[0];
  EXPECT_EQ(root.Bounds(), Bounds({-32, -32}, 64));
  ASSERT_FALSE(root.IsLeaf());
  EXPECT_FALSE(root.HasElements());
  auto children = root.GetChildren();
  ASSERT_EQ(children.size(), 4u);
  // The x half decides first, then the y half: for this root the index is 2 * (x >= 0) + (y >= 0).
  // Rank 5 stands for a side of 2^5 = 32 tiles.
  const Vector2Int anchors[] = {{-32, -32}, {-32, 0}, {0, -32}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(children[i].Rank(), 5);
    EXPECT_EQ(children[i].Bounds(), Bounds(anchors[i], 32));
    EXPECT_EQ(children[i].Parent(), &root);
  }
  for (const GridNode& n : nodes) {
    GridNode found;
    EXPECT_TRUE(tree.GetElement(n.Coordinates, found));
    EXPECT_EQ(found.Coordinates, n.Coordinates);
  }
  // Square queries visit children 3, 2, 1, 0; leaves list their nodes in insertion order.
  EXPECT_EQ(TilesOf(tree.Query(Bounds({-64, -64}, 128))),
            (std::vector<Vector2Int>{{20, 20}, {20, -20}, {-20, 20}, {-20, -20}, {-10, -10}}));
  // The far row and column of the query square are outside.
  EXPECT_EQ(TilesOf(tree.Query(Bounds({-20, -20}, 40))), (std::vector<Vector2Int>{{-20, -20}, {-10, -10}}));
}

TEST(SpatialTree, InsertingAStoredTileReplacesItsValues) {
  SpatialTree tree(66);
  tree.Insert(Nodes({{1, 1}, {2, 2}}));
  // Nodes are matched by tile, so (1, 1) keeps its first place and the count stays 2 while its
  // elevation goes from 1 to 5.
  std::vector<GridNode> update{GridNode(Vector2Int(1, 1), 5.0f, 0.1f)};
  ASSERT_TRUE(tree.Insert(update));
  auto all = tree.Roots()[0]->GetElements();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Coordinates, Vector2Int(1, 1));
  EXPECT_EQ(all[0].Elevation, 5.0f);
  EXPECT_EQ(all[0].Deviation, 0.1f);
}

TEST(SpatialTree, RemovingLastNodesMergesEmptyGroupsBackUpwards) {
  SpatialTree tree(66);
  // Four nodes in one 2x2 square and a fifth two tiles away split the root down to rank 1.
  auto nodes = Nodes({{-32, -32}, {-31, -32}, {-32, -31}, {-31, -31}, {-30, -30}});
  tree.Insert(nodes);
  // Follows child 0, the quad at the lowest corner, where the 2x2 square lies. From the root's
  // rank 6 down to rank 1 takes five splits.
  auto depth = [&] {
    int d = 0;
    for (const SpatialTree::Quad* q = tree.Roots()[0]; !q->IsLeaf(); q = &q->GetChildren()[0]) ++d;
    return d;
  };
  EXPECT_EQ(depth(), 5);
  tree.Remove(std::vector<GridNode>{nodes[4]});
  EXPECT_EQ(depth(), 5) << "the 2x2 leaf still holds nodes";
  tree.Remove(std::vector<GridNode>{nodes[0], nodes[1], nodes[2]});
  EXPECT_EQ(depth(), 5);
  tree.Remove(std::vector<GridNode>{nodes[3]});
  EXPECT_TRUE(tree.Roots()[0]->IsLeaf());
  EXPECT_EQ(tree.RootCount(), 1u) << "roots stay";
  // Starts with non-default values, so the checks below show that a failed lookup resets the
  // output node.
  GridNode found(Vector2Int(9, 9), 3.0f);
  EXPECT_FALSE(tree.GetElement({-32, -32}, found));
  EXPECT_EQ(found.Coordinates, Vector2Int(0, 0));
  EXPECT_EQ(found.Elevation, 0.0f);
}

TEST(SpatialTree, NeighboursOfAnEmptyLeafComeFromSiblingsAndTheTwoNearestChildren) {
  SpatialTree tree(66);
  // The root's child 0 splits into four; child 1 and 3 hold one node each; child 2 is empty.
  tree.Insert(Nodes({{-30, -30}, {-29, -29}, {-30, -10}, {-10, -30}, {-10, -10}, {-10, 10}, {10, 10}}));
  // The tile lies in the empty child 2. Leaf siblings 3 and 1 give their nodes, while the split
  // child 0 gives only its two nearest quarters, those with x from -16 to -1, so (-30, -10), (-30,
  // -30) and (-29, -29) are left out.
  EXPECT_EQ(TilesOf(tree.Query(Vector2Int(16, -20))),
            (std::vector<Vector2Int>{{10, 10}, {-10, 10}, {-10, -10}, {-10, -30}}));
  // A tile in a leaf with nodes gets that leaf's nodes.
  EXPECT_EQ(TilesOf(tree.Query(Vector2Int(-31, -31))), (std::vector<Vector2Int>{{-30, -30}, {-29, -29}}));
  // A tile without a root uses the root nearest to it.
  EXPECT_EQ(TilesOf(tree.Query(Vector2Int(200, 5))), (std::vector<Vector2Int>{{10, 10}}));
}

TEST(SpatialTree, EmptyTreeQueriesAndNearestQuadTies) {
  SpatialTree tree(66);
  EXPECT_TRUE(tree.Query(Bounds({0, 0}, 10)).empty());
  EXPECT_TRUE(tree.Query(Vector2Int(3, 3)).empty());
  GridNode found;
  EXPECT_FALSE(tree.GetElement({0, 0}, found));
  EXPECT_EQ(SpatialTree::FindNearestQuad({}, {0, 0}), nullptr);

  SpatialTree::Quad left({-64, 0}, 6), right({64, 0}, 6);
  // Both quads are 64 tiles from (0, 0); from (1, 0) the distances are 65 and 63.
  const SpatialTree::Quad* both[] = {&left, &right};
  EXPECT_EQ(SpatialTree::FindNearestQuad(both, {0, 0}), &left) << "the earlier wins a tie";
  EXPECT_EQ(SpatialTree::FindNearestQuad(both, {1, 0}), &right);
}

TEST(SpatialTree, RejectsQuadSizesItCannotIndex) {
  EXPECT_THROW(SpatialTree(3), std::invalid_argument);
  EXPECT_THROW(SpatialTree(0), std::invalid_argument);
  EXPECT_EQ(SpatialTree(4).RootSize(), 4);
}

TEST(SpatialTree, DrawGizmosDrawsEveryQuadBreadthFirst) {
  SpatialTree tree(66);
  // The first five nodes split the root around (0, 0); (100, 0) falls in a second root centred on
  // (128, 0), which starts at x = 96.
  tree.Insert(Nodes({{-20, -20}, {-20, 20}, {20, -20}, {20, 20}, {-10, -10}, {100, 0}}));
  engine::DebugDraw draw;
  engine::DebugDrawScope scope(draw);
  BoardConfiguration settings;
  tree.DrawGizmos(settings);
  // Two roots, then the first root's four children.
  ASSERT_EQ(draw.lines().size(), 6u * 4u);
  EXPECT_EQ(draw.lines()[0].from, engine::Vector3(-32 * 0.15f, 0, -32 * 0.15f));
  EXPECT_EQ(draw.lines()[4].from, engine::Vector3(96 * 0.15f, 0, -32 * 0.15f));
  EXPECT_EQ(draw.lines()[0].color, engine::Color(1.0f, 0.92156863f, 0.015686275f, 1.0f));
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
