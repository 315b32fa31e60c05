// The gameboard's own figures on the shared room: scan time at the example scene's settings,
// path times for each search, heap allocations per path in steady state, and the memory of a
// board of 100,000 tiles.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/gameboard/allocation_counter.h"
#include "bench/gameboard/bench_report.h"
#include "bench/gameboard/scene_generator.h"

namespace Korvel::TORVExamples::Gameboard::Bench {
namespace {

size_t TileCount(const GameBoard& board) {
  size_t n = 0;
  for (const auto& s : board.Surfaces()) n += s->Count();
  return n;
}

// The board has already been scanned over the whole room, so the loop times repeated scans of
// known ground, not the growth of a new board. Cycling through the origins averages open floor,
// edges and furniture into one figure.
void Scan(benchmark::State& state) {
  std::unique_ptr<GameBoard> board = TheScene().ScannedBoard();
  const std::vector<engine::Vector3> origins = TheScene().ScanOrigins();
  size_t next = 0;
  for (auto _ : state) {
    board->Scan(origins[next], 0.75f);
    next = (next + 1) % origins.size();
  }
  state.counters["tiles"] = static_cast<double>(TileCount(*board));
  state.counters["surfaces"] = board->NumberOfPlanes();
}

void Path(benchmark::State& state, engine::Vector3 from, engine::Vector3 to, AgentConfiguration agent) {
  GameBoard& board = SteadyBoard();
  size_t waypoints = board.CalculatePath(from, to, agent).size();  // sizes the search buffers
  // Read after the first call so that the growth of the search buffers is not counted. The counter
  // covers the whole process, so anything else that allocates inside the loop would be charged to
  // the path; the returned vector is counted too. For example, 2000 allocations over 1000
  // iterations give 2 per path.
  const size_t before = AllocationCount();
  for (auto _ : state) {
    std::vector<Waypoint> path = board.CalculatePath(from, to, agent);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["allocs/path"] =
      static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
  state.counters["expanded"] = static_cast<double>(board.LastExpandedCount());
  state.counters["waypoints"] = static_cast<double>(waypoints);
}

// bytesPerTile comes from the live heap and so covers all that the board keeps allocated. The
// other two are what the tree and the surfaces report themselves, so they need not add up to it.
struct MemoryFigures {
  size_t tiles;
  double bytesPerTile;
  double treeBytesPerTile;
  double surfaceBytesPerTile;
};

// A flat 48 m square scanned in one pass: about 101,000 judged tiles in one surface.
MemoryFigures MeasureLargeBoard() {
  Testing::HeightField field(320, 320, Scene::kTileSize, 0.0f);
  // The baseline is taken after the field is built, so that the field's own memory is not charged
  // to the board.
  const size_t before = LiveHeapBytes();
  MemoryFigures figures{};
  {
    GameBoard board(BoardConfiguration::Default(), field.Caster());
    // The range is 160 tiles or 24 m, half the side of the field, so one scan from the middle
    // covers nearly all of it.
    board.Scan(Scene::TileCentre(160, 160, 1.0f), 160 * Scene::kTileSize);
    figures.tiles = TileCount(board);
    const double tiles = static_cast<double>(figures.tiles);
    // Has to be read while the board is alive. Temporary memory that the scan has already released
    // no longer counts, but buffers that the board keeps do.
    figures.bytesPerTile = static_cast<double>(LiveHeapBytes() - before) / tiles;
    figures.treeBytesPerTile = static_cast<double>(board.SpatialTree().AllocatedBytes()) / tiles;
    double surfaceBytes = 0;
    for (const auto& s : board.Surfaces()) surfaceBytes += static_cast<double>(s->AllocatedBytes());
    figures.surfaceBytesPerTile = surfaceBytes / tiles;
  }
  return figures;
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard::Bench

int main(int argc, char** argv) {
  using namespace Korvel::TORVExamples::Gameboard;
  using namespace Korvel::TORVExamples::Gameboard::Bench;
  const Scene& scene = TheScene();
  const auto single = AgentConfiguration::CreateSimpleAgent();
  const auto global = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults);
  const auto local = AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferPerformance);
  struct PathCase {
    const char* name;
    engine::Vector3 from, to;
    AgentConfiguration agent;
  };
  // The same table drives the registration and the summary, so the names used to look up the
  // medians cannot drift apart.
  const PathCase paths[] = {
      {"Path/SingleSurface/CornerToCorner", scene.FloorStart(), scene.FloorGoal(), single},
      {"Path/SingleSurface/Unreachable", scene.FloorStart(), scene.Unreachable(), single},
      {"Path/InterSurfacePreferResults/CornerToCorner", scene.FloorStart(), scene.FloorGoal(), global},
      {"Path/InterSurfacePreferResults/OntoTable", scene.FloorStart(), scene.TableTop(), global},
      {"Path/InterSurfacePreferResults/Unreachable", scene.FloorStart(), scene.Unreachable(), global},
      {"Path/InterSurfacePreferPerformance/OntoTable", scene.FloorStart(), scene.TableTop(), local},
  };
  benchmark::RegisterBenchmark("Scan/Range0.75", Scan)->Unit(benchmark::kMicrosecond);
  for (const PathCase& p : paths) {
    benchmark::RegisterBenchmark(p.name, Path, p.from, p.to, p.agent)->Unit(benchmark::kMicrosecond);
  }

  MedianReporter reporter;
  RunBenchmarks(argc, argv, reporter);
  // Runs after the timed benchmarks, so that the large board's allocations cannot disturb them.
  const MemoryFigures memory = MeasureLargeBoard();

  std::printf("\nGameboard figures (medians of the repetitions)\n");
  std::printf("  room: %zu tiles on %d surfaces\n", TileCount(SteadyBoard()), SteadyBoard().NumberOfPlanes());
  PrintFigure("Scan, range 0.75 m (goal <= 167 us)", reporter.MedianMicros("Scan/Range0.75"));
  // This is the board that the path benchmarks used, so its search buffers have usually grown to
  // size already. With those benchmarks filtered out, the first calls below would include that
  // growth.
  GameBoard& steady = SteadyBoard();
  for (const PathCase& p : paths) {
    // One more call outside the timing, to report its heap allocations and expanded nodes.
    const size_t before = AllocationCount();
    std::vector<Waypoint> path = steady.CalculatePath(p.from, p.to, p.agent);
    // Fixed before any printing, because PrintFigure takes a std::string and building the label
    // may allocate.
    const size_t allocations = AllocationCount() - before;
    PrintFigure(p.name, reporter.MedianMicros(p.name));
    // The expanded count belongs to the latest search on the board, so it is read before the next
    // case runs.
    std::printf("  %-48s %zu waypoints, %zu nodes expanded, %zu heap allocations\n", "", path.size(),
                steady.LastExpandedCount(), allocations);
  }
  std::printf("  memory: %zu tiles, %.1f bytes/tile on the heap (goal <= 160): tree %.1f, surfaces %.1f\n",
              memory.tiles, memory.bytesPerTile, memory.treeBytesPerTile, memory.surfaceBytesPerTile);
  return 0;
}
