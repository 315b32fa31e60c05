// The board's path requests side by side with Recast/Detour on the same room: a navigation
// mesh built by Recast from the triangles of the room's height field (agent climb = the
// board's step height, no erosion), queried with findPath plus findStraightPath. Detour plans
// over a few hundred polygons where the board plans over thousands of tiles; the ratio is
// printed so that it can be pushed down.
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "bench/gameboard/bench_report.h"
#include "bench/gameboard/scene_generator.h"

namespace Korvel::TORVExamples::Gameboard::Bench {
namespace {

// Plain handles without a destructor: copying the struct copies the pointers, not the mesh. The
// query works on this mesh, so the two belong together. polygons is stored because the Recast mesh
// it is read from is freed during the build.
struct NavigationMesh {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  int polygons = 0;
};

// Turns a failed step into an exception that names it, because each later stage takes the earlier
// results as its input.
void Require(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("Recast/Detour build failed at ") + step);
}

// Takes the room's triangles through Recast's stages (height field, compact field, regions,
// contours, polygons, detail mesh) and packs the result into a single Detour tile. Intermediate
// structures are freed once no later stage reads them.
NavigationMesh Build() {
  std::vector<float> verts;
  std::vector<int> tris;
  TheScene().Triangles(verts, tris);
  const int nverts = static_cast<int>(verts.size() / 3), ntris = static_cast<int>(tris.size() / 3);

  // false turns off the context's logging and timers.
  rcContext ctx(false);
  rcConfig cfg{};
  // Half of the board's 0.15 m tile, so each tile is covered by 2 x 2 cells.
  cfg.cs = 0.075f;
  cfg.ch = 0.05f;
  cfg.walkableSlopeAngle = 25.0f;
  // Recast counts these heights in voxels of ch: 0.3 m becomes 6 and the 0.1 m climb becomes 2.
  // Rounding the height up and the climb down keeps the voxel agent from passing where the metric
  // one could not.
  cfg.walkableHeight = static_cast<int>(std::ceil(0.3f / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(0.1f / cfg.ch));
  cfg.walkableRadius = 0;
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Region sizes are in cells: 64 is a square of 0.6 m and 400 a square of 1.5 m. Isolated regions
  // below the first are dropped, and regions below the second are merged into neighbours where
  // possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Six is also the most vertices that Detour accepts per polygon, so a larger value would make
  // dtCreateNavMeshData fail.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  // 15 m at 0.075 m per cell gives a grid of 200 x 200.
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcHeightfield* solid = rcAllocHeightfield();
  Require(rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch), "heightfield");
  // Zero is Recast's unwalkable area. The marking step changes only triangles whose normal points
  // up within the slope limit, so walls stay at zero and the winding of the triangles matters.
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris, areas.data());
  Require(rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *solid, cfg.walkableClimb),
          "rasterize");
  // The filters change which spans of the solid field count as walkable, so they have to run
  // before the compact field is built from it.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  rcCompactHeightfield* compact = rcAllocCompactHeightfield();
  Require(rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact), "compact");
  rcFreeHeightField(solid);
  // rcBuildRegions grows its regions from this distance field, so it must be computed first.
  Require(rcBuildDistanceField(&ctx, *compact), "distance field");
  Require(rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea), "regions");
  rcContourSet* contours = rcAllocContourSet();
  Require(rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours), "contours");
  rcPolyMesh* polys = rcAllocPolyMesh();
  Require(rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *polys), "poly mesh");
  rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
  // The detail mesh samples its heights from the compact field, which is why that field is kept
  // until here.
  Require(rcBuildPolyMeshDetail(&ctx, *polys, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail),
          "detail mesh");
  rcFreeCompactHeightfield(compact);
  rcFreeContourSet(contours);
  // The default dtQueryFilter accepts a polygon only if it has at least one flag set. Left at 0,
  // no polygon would be found by the queries.
  for (int i = 0; i < polys->npolys; ++i) polys->flags[i] = 1;

  dtNavMeshCreateParams params{};
  params.verts = polys->verts;
  params.vertCount = polys->nverts;
  params.polys = polys->polys;
  params.polyAreas = polys->areas;
  params.polyFlags = polys->flags;
  params.polyCount = polys->npolys;
  params.nvp = polys->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  // Detour takes the agent's sizes in metres, unlike cfg, where they are voxel counts.
  params.walkableHeight = 0.3f;
  params.walkableRadius = 0.0f;
  params.walkableClimb = 0.1f;
  rcVcopy(params.bmin, polys->bmin);
  rcVcopy(params.bmax, polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  // The bounding volume tree lets findNearestPoly narrow down its candidates without testing every
  // polygon.
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  // The data is packed into a new block of its own, so both Recast meshes can be freed afterwards.
  Require(dtCreateNavMeshData(&params, &data, &size), "navmesh data");
  NavigationMesh nav;
  nav.polygons = polys->npolys;
  rcFreePolyMesh(polys);
  rcFreePolyMeshDetail(detail);
  nav.mesh = dtAllocNavMesh();
  // DT_TILE_FREE_DATA passes ownership of the block to the mesh, so it must not be freed here.
  Require(dtStatusSucceed(nav.mesh->init(data, size, DT_TILE_FREE_DATA)), "navmesh init");
  nav.query = dtAllocNavMeshQuery();
  // 4096 is the limit on search nodes; a search that runs out of them gives only a partial path.
  Require(dtStatusSucceed(nav.query->init(nav.mesh, 4096)), "query init");
  return nav;
}

// The first caller pays for the build. Detour fetches the mesh before its loop, so the build stays
// out of the timings.
NavigationMesh& TheNavMesh() {
  static NavigationMesh nav = Build();
  return nav;
}

// Caps both the polygon corridor and the corners of the straight path, and sizes the stack buffers
// in DetourPath.
constexpr int kMaxPolys = 512;

// findPath plus findStraightPath; returns the number of straight-path corners.
int DetourPath(const NavigationMesh& nav, const engine::Vector3& from, const engine::Vector3& to) {
  dtQueryFilter filter;
  // Half sizes of the search box. The lowest furniture is 0.45 m high, so 0.3 m up and down keeps
  // a point on the floor from snapping to a seat or table.
  const float extents[3] = {0.5f, 0.3f, 0.5f};
  const float start[3] = {from.x, from.y, from.z}, end[3] = {to.x, to.y, to.z};
  dtPolyRef startRef = 0, endRef = 0;
  float startPoint[3], endPoint[3];
  nav.query->findNearestPoly(start, extents, &filter, &startRef, startPoint);
  nav.query->findNearestPoly(end, extents, &filter, &endRef, endPoint);
  // A reference of 0 means that no polygon lies within the box.
  if (startRef == 0 || endRef == 0) return 0;
  dtPolyRef path[kMaxPolys];
  int count = 0;
  nav.query->findPath(startRef, endRef, startPoint, endPoint, &filter, path, &count, kMaxPolys);
  if (count == 0) return 0;
  float target[3] = {endPoint[0], endPoint[1], endPoint[2]};
  // For a goal that cannot be reached, findPath returns the corridor to the polygon nearest to it,
  // so the last entry is not endRef. The target then moves onto that last polygon, so that the
  // straight path ends inside the corridor.
  if (path[count - 1] != endRef) nav.query->closestPointOnPoly(path[count - 1], endPoint, target, nullptr);
  float corners[kMaxPolys * 3];
  unsigned char flags[kMaxPolys];
  dtPolyRef refs[kMaxPolys];
  int corner = 0;
  nav.query->findStraightPath(startPoint, target, path, count, corners, flags, refs, &corner, kMaxPolys);
  return corner;
}

void Ours(benchmark::State& state, engine::Vector3 to, AgentConfiguration agent) {
  GameBoard& board = SteadyBoard();
  for (auto _ : state) {
    auto path = board.CalculatePath(TheScene().FloorStart(), to, agent);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["expanded"] = static_cast<double>(board.LastExpandedCount());
}

void Detour(benchmark::State& state, engine::Vector3 to) {
  const NavigationMesh& nav = TheNavMesh();
  int corners = 0;
  // The assignment keeps the latest corner count for the counter, while DoNotOptimize stops the
  // call from being dropped.
  for (auto _ : state) benchmark::DoNotOptimize(corners = DetourPath(nav, TheScene().FloorStart(), to));
  state.counters["corners"] = corners;
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard::Bench

int main(int argc, char** argv) {
  using namespace Korvel::TORVExamples::Gameboard;
  using namespace Korvel::TORVExamples::Gameboard::Bench;
  const Scene& scene = TheScene();
  const auto single = AgentConfiguration::CreateSimpleAgent();
  const auto global = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults);
  // The summary looks up medians by these exact names; a name that differs there would read as 0
  // and print n/a for its ratio.
  benchmark::RegisterBenchmark("Ours/SingleSurface/CornerToCorner", Ours, scene.FloorGoal(), single)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Ours/InterSurfacePreferResults/CornerToCorner", Ours, scene.FloorGoal(), global)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Detour/CornerToCorner", Detour, scene.FloorGoal())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Ours/SingleSurface/Unreachable", Ours, scene.Unreachable(), single)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Detour/Unreachable", Detour, scene.Unreachable())->Unit(benchmark::kMicrosecond);

  MedianReporter reporter;
  RunBenchmarks(argc, argv, reporter);

  // If the Detour benchmarks were filtered out on the command line, this call is the one that
  // builds the mesh.
  std::printf("\nBoard searches vs Recast/Detour findPath + findStraightPath (%d polygons)\n", TheNavMesh().polygons);
  const double detourCorner = reporter.MedianMicros("Detour/CornerToCorner");
  const double detourUnreachable = reporter.MedianMicros("Detour/Unreachable");
  PrintFigure("Detour CornerToCorner", detourCorner);
  PrintFigure("Detour Unreachable", detourUnreachable);
  PrintRatio("ours single-surface / Detour, CornerToCorner", reporter.MedianMicros("Ours/SingleSurface/CornerToCorner"),
             detourCorner);
  PrintRatio("ours global / Detour, CornerToCorner",
             reporter.MedianMicros("Ours/InterSurfacePreferResults/CornerToCorner"), detourCorner);
  PrintRatio("ours single-surface / Detour, Unreachable", reporter.MedianMicros("Ours/SingleSurface/Unreachable"),
             detourUnreachable);
  return 0;
}
