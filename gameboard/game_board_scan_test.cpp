/*
 * Checks what scans leave on a board, by scanning small artificial height fields and comparing
 * exact tile sets. Each test builds its own fixture, so nothing passes between tests, but within a
 * test later scans build on the surfaces left by earlier ones and their order matters. A scan at
 * tile 20 casts 10 x 10 rays over tiles 15 to 24 and can accept the inner 8 x 8, tiles 16 to 23;
 * the expected squares follow from this. Surfaces and spatial tree are counted separately, so a
 * node left behind in one of them shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "gameboard/game_board.h"
#include "gameboard/test_support/board_fixture.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

using Testing::BoardFixture;
using Testing::HeightField;

// The box is far larger than the tiles used in these tests, so the result is the number of nodes
// in the tree, found without going through the surfaces.
size_t TreeCount(const GameBoard& board) { return board.SpatialTree().Query(Bounds({-1000, -1000}, 2000)).size(); }

TEST(GameBoardScan, RangeShorterThanTheKernelFailsBeforeAnyRay) {
  BoardFixture f;
  try {
    // At tile centre 3.075 a range of 0.1 reaches from tile 19 to the start of tile 21, which
    // leaves two tiles per axis.
    f.ScanAt(20, 20, 0.1f);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Range is too short for the specified kernel size.");
  }
  EXPECT_EQ(f.field.RayCount(), 0u);
  EXPECT_EQ(f.board.NumberOfPlanes(), 0);
}

TEST(GameBoardScan, LevelFloorGivesOneSurfaceOfTheJudgedTilesAndRescansMergeIntoIt) {
  BoardFixture f;
  f.ScanAt(20, 20);
  EXPECT_EQ(f.field.RayCount(), 100u);
  ASSERT_EQ(f.board.NumberOfPlanes(), 1);
  // The address is kept to show later that merging extends this same object instead of replacing
  // it.
  const Surface* first = f.board.Surfaces()[0].get();
  EXPECT_EQ(BoardFixture::TilesOf(*first), BoardFixture::Square(16, 16, 23, 23));
  EXPECT_FLOAT_EQ(first->Elevation(), 0.0f);
  EXPECT_EQ(TreeCount(f.board), 64u);
  // The flood fill accepts tiles breadth-first from the centre in the fixed neighbour order.
  std::vector<Vector2Int> firstNine;
  // Relies on Elements() yielding tiles in the order they were accepted, so the first nine are the
  // centre and its eight neighbours.
  for (const GridNode& n : first->Elements()) {
    if (firstNine.size() < 9) firstNine.push_back(n.Coordinates);
  }
  EXPECT_EQ(firstNine, (std::vector<Vector2Int>{
                           {20, 20}, {21, 20}, {19, 20}, {20, 21}, {20, 19}, {19, 21}, {21, 21}, {19, 19}, {21, 19}}));

  f.ScanAt(20, 20);
  // The repeated scan adds nothing. This one covers columns 20 to 27, of which 20 to 23 are known,
  // so 4 columns of 8 tiles are new: 64 + 32 = 96.
  f.ScanAt(24, 20);
  ASSERT_EQ(f.board.NumberOfPlanes(), 1);
  EXPECT_EQ(f.board.Surfaces()[0].get(), first);
  EXPECT_EQ(BoardFixture::TilesOf(*first), BoardFixture::Square(16, 16, 27, 23));
  EXPECT_EQ(TreeCount(f.board), 96u);
}

TEST(GameBoardScan, StepsConnectUpToExactlyStepHeight) {
  struct Case {
    float table;
    int firstColumn;  // of the accepted surface, which holds the centre tile 22
  };
  // The step runs along z (x >= 21 is higher), so the windows across it measure no slope.
  const Case cases[] = {{0.15f, 21}, {0.1f, 18}};
  // The scan can accept columns 18 to 25. A rise of 0.15 stops the flood fill at column 21, while
  // 0.1 still connects and lets the lower columns 18 to 20 join.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    BoardFixture f;
    f.field.Fill(21, 0, 96, 96, c.table);
    f.ScanAt(22, 20);
    ASSERT_EQ(f.board.NumberOfPlanes(), 1);
    EXPECT_EQ(BoardFixture::TilesOf(*f.board.Surfaces()[0]), BoardFixture::Square(c.firstColumn, 16, 25, 23));
  }
}

TEST(GameBoardScan, SlopeIsMeasuredTowardsForwardOnly) {
  struct Case {
    bool alongZ;
    int surfaces;
  };
  // 0.09 m per 0.15 m tile is a 31 degree ramp.
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    BoardFixture f;
    for (int x = 0; x < 96; ++x) {
      for (int z = 0; z < 96; ++z) f.field.Set(x, z, 0.09f * static_cast<float>(c.alongZ ? z : x));
    }
    // Rays start at the origin's height, so the origin is put at 10 m, well above the ramp, which
    // reaches 0.09 * 24 = 2.16 m inside the patch. The ramp along x still connects because its
    // tiles differ by only 0.09.
    f.board.Scan(BoardFixture::Centre(20, 20, 10.0f), BoardFixture::kRange);
    EXPECT_EQ(f.board.NumberOfPlanes(), c.surfaces);
  }
}

TEST(GameBoardScan, RejectedCentreAddsNothingButRemovesRejectedTiles) {
  BoardFixture f;
  f.ScanAt(20, 20);
  // One hole spoils every 3 x 3 window that contains it, so the nine tiles 19 to 21 on both axes
  // are rejected, the centre among them.
  f.field.Set(20, 20, HeightField::kHole);
  f.ScanAt(20, 20);
  ASSERT_EQ(f.board.NumberOfPlanes(), 1);
  const Surface& s = *f.board.Surfaces()[0];
  // The 55 outer tiles were accepted by the first scan and stay, although the second scan has no
  // accepted centre to grow from.
  EXPECT_EQ(s.Count(), 64u - 9u);
  for (int x = 19; x <= 21; ++x) {
    for (int z = 19; z <= 21; ++z) EXPECT_FALSE(s.ContainsElement(Vector2Int(x, z)));
  }
  float elevation = 0;
  EXPECT_FALSE(f.board.IsWalkable(BoardFixture::Centre(20, 20).x, BoardFixture::Centre(20, 20).z, elevation));
  EXPECT_EQ(TreeCount(f.board), 55u);
}

TEST(GameBoardScan, OverlappingTwoSimilarSurfacesMergesAllIntoTheFirstWithTheNewestValues) {
  BoardFixture f;
  f.ScanAt(20, 20);  // tiles 16..23
  f.ScanAt(30, 20);  // tiles 26..33, apart from the first
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  const Surface* first = f.board.Surfaces()[0].get();
  // The new height differs from the stored one, so each node shows which scan wrote it. The last
  // scan shares columns 21 to 23 with the first surface and 26 to 28 with the second, and bridges
  // 24 and 25.
  f.field.Fill(0, 0, 96, 96, 0.05f);
  f.ScanAt(25, 20);  // tiles 21..28 overlap both
  ASSERT_EQ(f.board.NumberOfPlanes(), 1);
  EXPECT_EQ(f.board.Surfaces()[0].get(), first);
  EXPECT_EQ(BoardFixture::TilesOf(*first), BoardFixture::Square(16, 16, 33, 23));
  for (const GridNode& n : first->Elements()) {
    bool scannedLast = n.Coordinates.x >= 21 && n.Coordinates.x <= 28;
    EXPECT_EQ(n.Elevation, scannedLast ? 0.05f : 0.0f) << n.Coordinates.x;
    // The tree must hold the same values as the surface; a merge that updated only one of them
    // would fail here.
    GridNode stored;
    ASSERT_TRUE(f.board.SpatialTree().GetElement(n.Coordinates, stored));
    EXPECT_EQ(stored.Elevation, n.Elevation);
  }
}

TEST(GameBoardScan, OverlappingASurface30cmLowerTakesItsTiles) {
  BoardFixture f;
  f.ScanAt(20, 20);
  // At 0.3 m the overlap is replaced, not merged: columns 21 to 23 leave the first surface, which
  // keeps 16 to 20, and the new surface is appended after it.
  f.field.Fill(0, 0, 96, 96, 0.3f);
  f.ScanAt(25, 20);
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  EXPECT_EQ(BoardFixture::TilesOf(*f.board.Surfaces()[0]), BoardFixture::Square(16, 16, 20, 23));
  EXPECT_EQ(BoardFixture::TilesOf(*f.board.Surfaces()[1]), BoardFixture::Square(21, 16, 28, 23));
  EXPECT_FLOAT_EQ(f.board.Surfaces()[1]->Elevation(), 0.3f);
}

TEST(GameBoardScan, ClearingAroundAPointKeepsOnlyItsHalfOpenSquare) {
  BoardFixture f;
  f.ScanAt(20, 20);
  f.ScanAt(60, 60);
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  const float elevationBefore = f.board.Surfaces()[0]->Elevation();
  // Tiles of (3.075 -+ 0.3) are 18 and 22: the square is 18..21 on both axes.
  f.board.Clear(BoardFixture::Centre(20, 20, 0.0f), 0.3f);
  // The surface around tile 60 loses all its nodes and is dropped. The first keeps 4 x 4 of its 64
  // tiles, and its elevation must not change with the loss.
  ASSERT_EQ(f.board.NumberOfPlanes(), 1);
  EXPECT_EQ(BoardFixture::TilesOf(*f.board.Surfaces()[0]), BoardFixture::Square(18, 18, 21, 21));
  EXPECT_EQ(f.board.Surfaces()[0]->Elevation(), elevationBefore);
  EXPECT_EQ(TreeCount(f.board), 16u);
  f.board.Clear();
  EXPECT_EQ(f.board.NumberOfPlanes(), 0);
  EXPECT_EQ(TreeCount(f.board), 0u);
}

TEST(GameBoardScan, RaysHitOnlyTheConfiguredLayers) {
  BoardFixture f;
  f.field.SetLayers(2);
  f.ScanAt(20, 20);
  EXPECT_EQ(f.board.NumberOfPlanes(), 0) << "misses fall to -100, below MinElevation";
  BoardConfiguration settings;
  settings.LayerMask = 2;
  // Same field, same position: only the mask differs from the fixture's board, so the surface
  // found here is due to the mask.
  GameBoard board(settings, f.field.Caster());
  board.Scan(BoardFixture::Centre(20, 20), BoardFixture::kRange);
  EXPECT_EQ(board.NumberOfPlanes(), 1);
}

TEST(GameBoardScan, NonFiniteOrUnboundedInputIsRejectedWithoutTouchingTheBoard) {
  BoardFixture f;
  f.ScanAt(20, 20);
  // Taken after a valid scan, so an unchanged count below proves that the input is rejected before
  // a ray is cast.
  const size_t rays = f.field.RayCount();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    engine::Vector3 origin;
    float range;
  };
  // Each coordinate and the range are tried in turn. 1e30 is finite but lies far beyond the tile
  // range a board accepts, so a test for finite values alone would let it through.
  const Case cases[] = {{{nan, 1, 1}, 0.75f}, {{1, 1, inf}, 0.75f}, {{1, nan, 1}, 0.75f},  {{1, 1, 1}, nan},
                        {{1, 1, 1}, inf},     {{1, 1, 1}, 1e30f},   {{1e30f, 1, 1}, 0.75f}};
  for (const Case& c : cases) EXPECT_THROW(f.board.Scan(c.origin, c.range), std::invalid_argument);
  EXPECT_EQ(f.field.RayCount(), rays);
  EXPECT_EQ(f.board.Surfaces()[0]->Count(), 64u);

  // A non-finite height from the ray cast counts as a miss.
  GameBoard board(BoardConfiguration::Default(), [](const engine::Vector3&, float, uint32_t) {
    return std::optional<float>(std::numeric_limits<float>::quiet_NaN());
  });
  board.Scan(BoardFixture::Centre(20, 20), BoardFixture::kRange);
  EXPECT_EQ(board.NumberOfPlanes(), 0);

  BoardConfiguration negativeKernel;
  negativeKernel.KernelSize = -3;
  // The constructor stands outside the EXPECT_THROW, so it has to accept the negative kernel; the
  // scan is what must reject it.
  GameBoard odd(negativeKernel, f.field.Caster());
  EXPECT_THROW(odd.Scan(BoardFixture::Centre(20, 20), BoardFixture::kRange), std::invalid_argument);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
