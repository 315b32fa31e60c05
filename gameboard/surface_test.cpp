/*
 * Pins down the behaviour of Surface on small node sets whose order and elevation can be worked
 * out by hand, plus a pseudo-random run compared with a full recomputation. N builds the nodes and
 * Order reads back the enumeration order, so a test can change a surface and then compare tiles,
 * order and elevation separately. Surface elevations are compared with float tolerance against
 * hand-worked values, and exactly against a recomputation or an earlier reading.
 */
#include "gameboard/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Korvel::TORVExamples::Gameboard {
namespace {

// The default deviation of 0 gives weight 10, so nodes built without one count equally and their
// elevation is the plain mean.
GridNode N(int x, int y, float elevation = 0.0f, float deviation = 0.0f) {
  return GridNode(Vector2Int(x, y), elevation, deviation);
}

std::vector<Vector2Int> Order(const Surface& s) {
  std::vector<Vector2Int> tiles;
  for (const GridNode& n : s.Elements()) tiles.push_back(n.Coordinates);
  return tiles;
}

TEST(Surface, CalculateElevationWeighsByFlatnessInSinglePrecision) {
  struct Case {
    const char* name;
    std::vector<GridNode> nodes;
    float expected;
  };
  // Expected values are written as weighted sum over weight sum: the first case is (10 * 1 + 5 *
  // 4) / 15 = 2. For 0.15 the float difference lands just below -5, and floor takes it to -6.
  const Case cases[] = {
      {"flat nodes weigh 10, 0.05 weighs 5", {N(0, 0, 1.0f, 0.0f), N(1, 0, 4.0f, 0.05f)}, (10.0f + 20.0f) / 15.0f},
      {"0.15 weighs -6, not -5", {N(0, 0, 2.0f, 0.15f), N(1, 0, 1.0f, 0.0f)}, (-12.0f + 10.0f) / 4.0f},
      {"0.19 weighs -9", {N(0, 0, 1.0f, 0.19f), N(1, 0, 2.0f, 0.0f)}, (-9.0f + 20.0f) / 1.0f},
      {"weights summing to zero give the plain mean", {N(0, 0, 1.0f, 0.1f), N(1, 0, 3.0f, 0.1f)}, 2.0f},
      {"no nodes", {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(Surface::CalculateElevation(c.nodes), c.expected);
  }
}

TEST(Surface, ConstructorKeepsTheFirstNodeOfATileAndInsertionOrder) {
  Surface s(std::vector<GridNode>{N(2, 0, 1.0f), N(0, 0, 1.0f), N(2, 0, 9.0f), N(1, 0, 1.0f)});
  EXPECT_EQ(s.Count(), 3u);
  EXPECT_EQ(Order(s), (std::vector<Vector2Int>{{2, 0}, {0, 0}, {1, 0}}));
  // The dropped duplicate at 9 must not reach the sums; counting it would give 3.
  EXPECT_FLOAT_EQ(s.Elevation(), 1.0f);
  EXPECT_TRUE(s.ContainsElement(N(0, 0, 5.0f)));
  EXPECT_FALSE(s.ContainsElement(Vector2Int(3, 0)));
}

TEST(Surface, MergeLetsTheOtherWinAndMovesSharedTilesToTheEnd) {
  Surface s(std::vector<GridNode>{N(0, 0, 0.0f), N(1, 0, 0.0f), N(2, 0, 0.0f)});
  Surface other(std::vector<GridNode>{N(1, 0, 0.3f), N(3, 0, 0.3f)});
  s.Merge(other);
  // Tile (1, 0) is removed and added again, so it ends up behind (2, 0).
  EXPECT_EQ(Order(s), (std::vector<Vector2Int>{{0, 0}, {2, 0}, {1, 0}, {3, 0}}));
  std::vector<float> elevations;
  for (const GridNode& n : s.Elements()) elevations.push_back(n.Elevation);
  EXPECT_EQ(elevations, (std::vector<float>{0.0f, 0.0f, 0.3f, 0.3f}));
  EXPECT_FLOAT_EQ(s.Elevation(), 0.15f);
}

// The kept elevation is the one a recomputation over the surface's nodes gives, bit for bit,
// whatever merges, removals and orders led there.
TEST(Surface, KeptElevationEqualsARecomputationAfterAnyChanges) {
  // A fixed seed and unsigned wraparound repeat the same sequence on every run.
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  auto patch = [&](int x0, int y0, int size) {
    std::vector<GridNode> nodes;
    for (int x = x0; x < x0 + size; ++x) {
      for (int y = y0; y < y0 + size; ++y) {
        // Deviations from 0 to 0.29 mix positive and negative weights.
        nodes.push_back(N(x, y, 0.7f + static_cast<float>(next() % 1000) * 1e-5f, static_cast<float>(next() % 30) * 0.01f));
      }
    }
    return nodes;
  };
  auto recomputed = [](const Surface& s) {
    std::vector<GridNode> nodes(s.Elements().begin(), s.Elements().end());
    return Surface::CalculateElevation(nodes);
  };
  Surface board(patch(0, 0, 8));
  for (int step = 0; step < 200; ++step) {
    Surface other(patch(static_cast<int>(next() % 40), static_cast<int>(next() % 40), 3 + static_cast<int>(next() % 6)));
    // Except leaves Elevation stale, so nothing is compared here; the next merge shows whether the
    // sums followed the removal.
    if (step % 7 == 3) {
      board.Except(other);
    } else {
      board.Merge(other);
      ASSERT_EQ(board.Elevation(), recomputed(board)) << "after merge " << step;
    }
  }
  std::vector<GridNode> keep = patch(5, 5, 20);
  board.Intersect(keep);
  // Intersect does not recompute Elevation, so merging the board with itself brings it up to date
  // before the comparison.
  board.Merge(board);
  EXPECT_EQ(board.Elevation(), recomputed(board));
  std::vector<GridNode> reversed(board.Elements().begin(), board.Elements().end());
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(Surface::CalculateElevation(reversed), board.Elevation()) << "the order of the nodes does not matter";
}

TEST(Surface, ExceptAndIntersectKeepOrderAndLeaveTheElevation) {
  Surface s(std::vector<GridNode>{N(0, 0, 1.0f), N(1, 0, 1.0f), N(2, 0, 3.0f), N(3, 0, 3.0f)});
  const float before = s.Elevation();
  // (7, 7) is not in the surface and must be ignored.
  s.Except(std::vector<GridNode>{N(1, 0), N(7, 7)});
  EXPECT_EQ(Order(s), (std::vector<Vector2Int>{{0, 0}, {2, 0}, {3, 0}}));
  // Survivors keep the surface's order, not the argument's.
  s.Intersect(std::vector<GridNode>{N(3, 0), N(0, 0), N(9, 9)});
  EXPECT_EQ(Order(s), (std::vector<Vector2Int>{{0, 0}, {3, 0}}));
  EXPECT_EQ(s.Elevation(), before);
  // Here the set being read is also the one being emptied.
  s.Except(s);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(Surface, ManyRemovalsKeepOrderAndLookups) {
  std::vector<GridNode> nodes;
  // Gives 500 distinct tiles, x from -12 to 12 and y from -10 to 9, so chunk lookups also meet
  // negative coordinates.
  for (int i = 0; i < 500; ++i) nodes.push_back(N(i % 25 - 12, i / 25 - 10));  // across tile 0
  Surface s(nodes);
  std::vector<GridNode> odd;
  for (int i = 1; i < 500; i += 2) odd.push_back(nodes[static_cast<size_t>(i)]);
  s.Except(odd);
  std::vector<Vector2Int> expected;
  for (int i = 0; i < 500; i += 2) expected.push_back(nodes[static_cast<size_t>(i)].Coordinates);
  EXPECT_EQ(Order(s), expected);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(s.ContainsElement(nodes[static_cast<size_t>(i)]), i % 2 == 0);
}

TEST(Surface, CanMergeBoundsAreInclusiveThenStrict) {
  // This surface: elevation 0.1 from tiles at 0.2 and 0; the other meets it on the tile at 0.
  Surface s(std::vector<GridNode>{N(0, 0, 0.2f), N(1, 0, 0.0f)});
  // The node at -4 pulls this surface's own elevation to -1.9, but only the shared tile's 0.2
  // enters the test.
  Surface other(std::vector<GridNode>{N(1, 0, 0.2f), N(5, 5, -4.0f)});
  EXPECT_TRUE(s.CanMerge(other, 0.2f)) << "|0.2 - 0| <= 0.2 and |0.2 - 0.1| < 0.2";
  EXPECT_FALSE(s.CanMerge(other, 0.1999f));
  // The first bound still holds at exactly 0.2; the strict second one decides.
  Surface level(std::vector<GridNode>{N(1, 0, 0.0f)});
  EXPECT_FALSE(level.CanMerge(other, 0.2f)) << "|0.2 - Elevation 0| is not below 0.2";
  Surface apart(std::vector<GridNode>{N(9, 0, 0.0f)});
  EXPECT_FALSE(s.CanMerge(apart, 10.0f)) << "no shared tile";
  EXPECT_TRUE(s.Overlaps(other));
  EXPECT_FALSE(s.Overlaps(apart));
}

TEST(Surface, ClosestElementKeepsTheFirstOnATie) {
  Surface s(std::vector<GridNode>{N(2, 0, 1.0f), N(0, 2, 2.0f), N(5, 5, 3.0f)});
  // (2, 0) and (0, 2) are both at distance 2, so insertion order decides.
  EXPECT_EQ(s.GetClosestElement({0, 0}).Coordinates, Vector2Int(2, 0));
  EXPECT_EQ(s.GetClosestElement({4, 4}).Elevation, 3.0f);
  Surface empty(std::vector<GridNode>{});
  EXPECT_THROW(empty.GetClosestElement({0, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
