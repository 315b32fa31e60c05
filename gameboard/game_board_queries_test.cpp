/*
 * Checks ray casts, object fitting, display meshes, closest points and debug drawing on small
 * scanned boards with 0.15 m tiles. Each test scans first and queries afterwards, picking surfaces
 * by the order of the scans. Expected points are computed from tile centres, and many inputs sit
 * just inside or outside a tile edge, so changing a scan position or height usually means working
 * the numbers out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/debug_draw.h"
#include "gameboard/test_support/board_fixture.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

using engine::Vector3;
using Testing::BoardFixture;

// A floor (tiles 16..23 at 0) and a table (tiles 31..37 at 0.7), both over z 16..23.
struct FloorAndTable : BoardFixture {
  FloorAndTable() {
    // The scan around 34 covers tiles 30 to 37, but the window of tile 30 also sees the floor at
    // 29 and is rejected. That leaves 7 columns for the table.
    field.Fill(30, 14, 40, 26, 0.7f);
    ScanAt(20, 20);
    ScanAt(34, 20);
  }
  // Relies on the constructor scanning the floor before the table; swapping the scans would swap
  // the two accessors.
  const Surface& Floor() const { return *board.Surfaces()[0]; }
  const Surface& Table() const { return *board.Surfaces()[1]; }
};

TEST(GameBoardQueries, RayCastOntoOneSurfacePlane) {
  FloorAndTable f;
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  const Vector3 above = BoardFixture::Centre(18, 18, 2.0f);
  const Vector3 below = BoardFixture::Centre(18, 18, -1.0f);
  struct Case {
    const char* name;
    Ray ray;
    bool hit;
    Vector3 point;
  };
  const Case cases[] = {
      {"straight down", {above, {0, -1, 0}}, true, BoardFixture::Centre(18, 18, 0.0f)},
      {"parallel", {above, {1, 0, 0}}, false, Vector3::zero()},
      {"plane behind the origin", {below, {0, -1, 0}}, false, Vector3::zero()},
      // Only parallel rays and planes behind the origin miss: from below, upwards, hits.
      {"upwards from below", {below, {0, 2, 0}}, true, BoardFixture::Centre(18, 18, 0.0f)},
      {"outside the tiles",
       {BoardFixture::Centre(40, 40, 1.0f), {0, -1, 0}},
       false,
       BoardFixture::Centre(40, 40, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value no case expects, so a cast that leaves the output untouched fails. The last case
    // shows that a miss outside the tiles still reports the point on the plane.
    Vector3 hit{9, 9, 9};
    EXPECT_EQ(f.board.RayCast(f.Floor(), c.ray, hit), c.hit);
    EXPECT_NEAR(Vector3::Distance(hit, c.point), 0.0f, 1e-5f);
  }
  Vector3 hit;
  EXPECT_FALSE(f.board.RayCast(Surface(std::vector<GridNode>{}), Ray{above, {0, -1, 0}}, hit));
  EXPECT_THROW(f.board.RayCast(f.Floor(), Ray{{std::nanf(""), 0, 0}, {0, -1, 0}}, hit), std::invalid_argument);
}

TEST(GameBoardQueries, RayCastOverTheBoardTakesTheNearestSurfaceHit) {
  FloorAndTable f;
  const float z = BoardFixture::Centre(0, 20).z;
  std::shared_ptr<const Surface> surface;
  Vector3 hit;
  // Descending towards -x: meets the table's plane over a table tile, then the floor's over a
  // floor tile.
  ASSERT_TRUE(f.board.RayCast(Ray{{7.0f, 1.4f, z}, {-3, -1, 0}}, surface, hit));
  // The ray drops 0.7 to the table's plane at x = 7.0 - 2.1 = 4.9, tile 32. It would reach the
  // floor's plane at x = 2.8, tile 18, so both surfaces are hit and the nearer one must win.
  EXPECT_EQ(surface.get(), &f.Table());
  EXPECT_NEAR(hit.x, 4.9f, 1e-4f);
  EXPECT_NEAR(hit.y, 0.7f, 1e-5f);
  // Meets the table's plane beside the table: the floor is the only hit.
  ASSERT_TRUE(f.board.RayCast(Ray{{6.65f, 1.4f, z}, {-3, -1, 0}}, surface, hit));
  // Starting 0.35 further left, the ray crosses the table's height at x = 4.55, tile 30, just
  // beside the table. It goes on to x = 2.45, tile 16, the first column of the floor.
  EXPECT_EQ(surface.get(), &f.Floor());
  EXPECT_NEAR(hit.x, 2.45f, 1e-4f);
  EXPECT_FALSE(f.board.RayCast(Ray{{7.0f, 1.4f, z}, {0, 1, 0}}, surface, hit));
  // The surface still holds the floor from the previous cast, so this shows that a miss clears it.
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(hit, Vector3::zero());
}

TEST(GameBoardQueries, CanFitObjectTestsTwoOrThreeTilesPerAxisOnOneSurface) {
  BoardFixture f;
  f.ScanAt(20, 20);  // tiles 16..23
  f.ScanAt(28, 20);  // a second surface at the same height, tiles 24..31
  ASSERT_EQ(f.board.NumberOfPlanes(), 2);
  const float z = BoardFixture::Centre(20, 20).z;
  // 3.46 plus and minus 0.1 gives 3.36 to 3.56, tiles 22 to 23. The same object moved to the
  // tile's centre reaches tile 24, so its position alone changes how many tiles it needs.
  const float lowEdgeOf23 = 23 * 0.15f + 0.01f;             // covers tiles 22..23
  const float centreOf23 = BoardFixture::Centre(23, 20).x;  // covers tiles 22..24
  EXPECT_TRUE(f.board.CanFitObject({lowEdgeOf23, 0, z}, 0.2f));
  EXPECT_FALSE(f.board.CanFitObject({centreOf23, 0, z}, 0.2f)) << "tile 24 belongs to the other surface";
  EXPECT_TRUE(f.board.CanFitObject({BoardFixture::Centre(17, 17).x, 0, BoardFixture::Centre(17, 17).z}, 0.2f));
  EXPECT_FALSE(f.board.CanFitObject({BoardFixture::Centre(16, 17).x, 0, z}, 0.2f)) << "tile 15 is off the board";
  EXPECT_FALSE(f.board.CanFitObject(BoardFixture::Centre(50, 50), 0.01f));
  EXPECT_THROW(f.board.CanFitObject({lowEdgeOf23, 0, z}, std::numeric_limits<float>::infinity()),
               std::invalid_argument);
}

TEST(GameBoardQueries, SurfaceMeshIsOneFlatQuadPerTileAtTheSurfaceElevation) {
  BoardFixture f;
  // The 5 cm step lies inside the scanned patch but is small enough for all 64 tiles to join one
  // surface. The nodes therefore differ in height, while the mesh must not.
  f.field.Fill(20, 0, 96, 96, 0.05f);
  f.ScanAt(20, 20);
  const Surface& s = *f.board.Surfaces()[0];
  ASSERT_EQ(s.Count(), 64u);
  engine::Mesh mesh;
  // Old content that has to be gone afterwards: a leftover vertex would break the count and the
  // corner checks.
  mesh.SetVertices({Vector3(1, 1, 1)});
  const uint64_t version = mesh.version();
  f.board.UpdateSurfaceMesh(s, mesh);
  EXPECT_GT(mesh.version(), version);
  ASSERT_EQ(mesh.vertexCount(), 4 * s.Count());
  ASSERT_EQ(mesh.triangles().size(), 6 * s.Count());
  for (const Vector3& v : mesh.vertices()) EXPECT_EQ(v.y, s.Elevation());
  const GridNode& first = *s.Elements().begin();
  Vector3 c = BoardFixture::Centre(first.Coordinates.x, first.Coordinates.y, s.Elevation());
  const float h = 0.075f;
  EXPECT_EQ(mesh.vertices()[0], c + Vector3(-h, 0, -h));
  EXPECT_EQ(mesh.vertices()[1], c + Vector3(h, 0, -h));
  EXPECT_EQ(mesh.vertices()[2], c + Vector3(h, 0, h));
  EXPECT_EQ(mesh.vertices()[3], c + Vector3(-h, 0, h));
  // Skips the first tile's six indices to show that the second tile's start from vertex 4.
  EXPECT_EQ(std::vector<int>(mesh.triangles().begin() + 6, mesh.triangles().begin() + 12),
            (std::vector<int>{6, 5, 4, 4, 7, 6}));
}

TEST(GameBoardQueries, ClosestPointOnSurfaceUsesTheNodesOwnElevation) {
  BoardFixture f;
  f.field.Fill(20, 0, 96, 96, 0.05f);
  f.ScanAt(20, 20);
  const Surface& s = *f.board.Surfaces()[0];
  // The two ends of the surface lie on either side of the step, so the heights 0.05 and 0.0 show
  // that the node's elevation is used, not the surface's single value.
  EXPECT_EQ(f.board.GetClosestPointOnSurface(s, BoardFixture::Centre(40, 19)), BoardFixture::Centre(23, 19, 0.05f));
  EXPECT_EQ(f.board.GetClosestPointOnSurface(s, BoardFixture::Centre(0, 19)), BoardFixture::Centre(16, 19, 0.0f));
}

TEST(GameBoardQueries, DrawGizmosShowsNodesAndOptionallyTheTree) {
  FloorAndTable f;
  engine::DebugDraw draw;
  engine::DebugDrawScope scope(draw);
  Utils::DrawGizmos(f.board, false);
  EXPECT_TRUE(draw.lines().empty());
  // 8 by 8 floor tiles and 7 by 8 table tiles, one box each.
  ASSERT_EQ(draw.boxes().size(), 64u + 56u);
  EXPECT_TRUE(draw.boxes()[0].solid);
  EXPECT_EQ(draw.boxes()[0].size, Vector3(0.15f, 0.15f, 0.15f));
  EXPECT_EQ(draw.boxes()[0].center, f.board.GridNodeToPosition(*f.Floor().Elements().begin()));
  // Starts a new frame before the second drawing, so that its lines are counted on their own.
  draw.BeginFrame();
  Utils::DrawGizmos(f.board, true);
  // The tree is drawn as squares of four lines each; more than four lines means that more than one
  // square was drawn.
  EXPECT_GT(draw.lines().size(), 4u);
  EXPECT_EQ(draw.lines().size() % 4, 0u);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
