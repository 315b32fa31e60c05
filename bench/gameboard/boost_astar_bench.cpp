// The single-surface search side by side with Boost Graph's astar_search on the same graph:
// the room's floor tiles as vertices, their on-surface neighbours as edges weighted by the
// same step costs (1 straight, 2 diagonal) and the same straight-line tile heuristic. Boost
// stops when the goal is examined; the board stops when it is first reached.
// Boost's edge iterators trip GCC 12's -Wmaybe-uninitialized inside Boost's own headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#pragma GCC diagnostic pop
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "bench/gameboard/bench_report.h"
#include "bench/gameboard/scene_generator.h"
#include "gameboard/path_search.h"

namespace Korvel::TORVExamples::Gameboard::Bench {
namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = Graph::vertex_descriptor;

// tiles and vertexOf are inverse maps: tiles[v] is the tile of vertex v, and vertexOf leads from a
// tile's key back to v. The heuristic reads the first, edge building and endpoint lookup the
// second, so both have to be filled together.
struct FloorGraph {
  Graph graph;
  std::vector<Vector2Int> tiles;
  std::unordered_map<uint64_t, Vertex> vertexOf;
  // Search state, allocated once as a fair peer of the board's kept buffers.
  std::vector<Vertex> predecessors;
  std::vector<float> distances, costs;
  std::vector<boost::default_color_type> colours;

  // Packs x into the upper and y into the lower 32 bits. Going through uint32_t stops a negative y
  // from sign-extending over x: (0, -1) gives 0x00000000FFFFFFFF, not all ones.
  static uint64_t Key(Vector2Int t) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(t.x)) << 32) | static_cast<uint32_t>(t.y);
  }
};

// Thrown to leave astar_search early, which otherwise runs until its queue is empty.
struct FoundGoal {};

class GoalVisitor : public boost::default_astar_visitor {
 public:
  explicit GoalVisitor(Vertex goal) : _goal(goal) {}
  void examine_vertex(Vertex v, const Graph&) const {
    // A vertex is examined when it leaves the queue. Since the heuristic never exceeds the step
    // costs, the goal's distance and predecessor chain are final at this point.
    if (v == _goal) throw FoundGoal{};
  }

 private:
  Vertex _goal;
};

class TileHeuristic : public boost::astar_heuristic<Graph, float> {
 public:
  TileHeuristic(const FloorGraph* floor, Vector2Int goal) : _floor(floor), _goal(goal) {}
  // The estimate never exceeds the real cost, which A* needs for a cheapest path: a diagonal step
  // is about 1.41 long but costs 2, and a straight one is 1 long and costs 1.
  float operator()(Vertex v) const {
    Vector2Int t = _floor->tiles[v];
    float dx = static_cast<float>(t.x - _goal.x), dy = static_cast<float>(t.y - _goal.y);
    return std::sqrt(dx * dx + dy * dy);
  }

 private:
  const FloorGraph* _floor;
  Vector2Int _goal;
};

// Returns the surface that holds the start tile, so Boost gets the same floor that the board's
// search starts on. The reference points into the shared board, and a start tile on no surface
// ends in an exception.
const Surface& FloorSurface() {
  const GameBoard& board = SteadyBoard();
  Vector2Int start = board.PositionToTile(TheScene().FloorStart());
  for (const auto& s : board.Surfaces()) {
    if (s->ContainsElement(start)) return *s;
  }
  throw std::runtime_error("no floor under the start");
}

// Built on the first call and then reused. The reference is not const because every search writes
// into the arrays kept beside the graph.
FloorGraph& TheGraph() {
  static FloorGraph floor = [] {
    FloorGraph f;
    const Surface& surface = FloorSurface();
    for (const GridNode& n : surface.Elements()) {
      // The size is read before push_back, so it is the index that the tile is about to get.
      f.vertexOf[FloorGraph::Key(n.Coordinates)] = f.tiles.size();
      f.tiles.push_back(n.Coordinates);
    }
    // With vecS storage the vertices are numbered from 0 in order, so a tile's position in tiles
    // serves directly as its vertex descriptor.
    f.graph = Graph(f.tiles.size());
    for (Vertex v = 0; v < f.tiles.size(); ++v) {
      for (Vector2Int offset : PathSearch::kNeighbourOffsets) {
        auto it = f.vertexOf.find(FloorGraph::Key(f.tiles[v] + offset));
        // A neighbour off the surface has no vertex and gives no edge; this is how holes and
        // furniture block the search.
        if (it == f.vertexOf.end()) continue;
        // Offset (1, 0) weighs 1 and (1, -1) weighs 2.
        float weight = static_cast<float>(std::abs(offset.x) + std::abs(offset.y));
        boost::add_edge(v, it->second, weight, f.graph);
      }
    }
    // The property maps write by vertex index without a bounds check, so each array needs one
    // entry per vertex.
    f.predecessors.resize(f.tiles.size());
    f.distances.resize(f.tiles.size());
    f.costs.resize(f.tiles.size());
    f.colours.resize(f.tiles.size());
    return f;
  }();
  return floor;
}

// Runs Boost's A*; returns the number of tiles on the path (start excluded), 0 if not found.
size_t BoostPath(FloorGraph& f, Vertex start, Vertex goal, Vector2Int goalTile) {
  auto index = boost::get(boost::vertex_index, f.graph);
  try {
    // astar_search resets these maps for all vertices before it starts, so the arrays can be
    // reused without clearing; that reset is part of the measured time.
    boost::astar_search(f.graph, start, TileHeuristic(&f, goalTile),
                        boost::visitor(GoalVisitor(goal))
                            .predecessor_map(boost::make_iterator_property_map(f.predecessors.begin(), index))
                            .distance_map(boost::make_iterator_property_map(f.distances.begin(), index))
                            .rank_map(boost::make_iterator_property_map(f.costs.begin(), index))
                            .color_map(boost::make_iterator_property_map(f.colours.begin(), index)));
  } catch (const FoundGoal&) {
    // Counts the edges from the goal back to the start: a chain start, a, goal gives 2. A goal
    // equal to the start gives 0, the same value as no path.
    size_t steps = 0;
    for (Vertex v = goal; v != start; v = f.predecessors[v]) ++steps;
    return steps;
  }
  // Reached when the queue ran empty without the goal being examined.
  return 0;
}

// The returned path is built and destroyed inside the loop, so its memory handling is part of the
// measured time.
void Ours(benchmark::State& state, engine::Vector3 to) {
  GameBoard& board = SteadyBoard();
  const auto agent = AgentConfiguration::CreateSimpleAgent();
  for (auto _ : state) {
    auto path = board.CalculatePath(TheScene().FloorStart(), to, agent);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["expanded"] = static_cast<double>(board.LastExpandedCount());
}

void Boost(benchmark::State& state, engine::Vector3 to) {
  // Graph, start and goal are prepared before the loop, which leaves only the search to be timed.
  FloorGraph& f = TheGraph();
  const GameBoard& board = SteadyBoard();
  Vertex start = f.vertexOf.at(FloorGraph::Key(board.PositionToTile(TheScene().FloorStart())));
  Vector2Int goalTile = board.PositionToTile(to);
  // A missing goal becomes num_vertices, one past the last index. examine_vertex never matches it,
  // so nothing is thrown and BoostPath returns 0.
  auto it = f.vertexOf.find(FloorGraph::Key(goalTile));
  // An off-surface goal is no vertex: the heuristic still aims at it and the search drains.
  Vertex goal = it == f.vertexOf.end() ? boost::num_vertices(f.graph) : it->second;
  for (auto _ : state) benchmark::DoNotOptimize(BoostPath(f, start, goal, goalTile));
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard::Bench

int main(int argc, char** argv) {
  using namespace Korvel::TORVExamples::Gameboard;
  using namespace Korvel::TORVExamples::Gameboard::Bench;
  const Scene& scene = TheScene();
  // These names are also the keys of the medians: the summary rebuilds them as "Ours/" or "Boost/"
  // plus the case name, so both places must change together.
  benchmark::RegisterBenchmark("Ours/CornerToCorner", Ours, scene.FloorGoal())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Boost/CornerToCorner", Boost, scene.FloorGoal())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Ours/Unreachable", Ours, scene.Unreachable())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Boost/Unreachable", Boost, scene.Unreachable())->Unit(benchmark::kMicrosecond);

  MedianReporter reporter;
  RunBenchmarks(argc, argv, reporter);

  FloorGraph& f = TheGraph();
  GameBoard& board = SteadyBoard();
  // One untimed path from each search follows, so that the printed costs show whether both solved
  // the same problem equally well.
  auto ours = board.CalculatePath(scene.FloorStart(), scene.FloorGoal(), AgentConfiguration::CreateSimpleAgent());
  int oursCost = 0;
  Vector2Int previous = board.PositionToTile(scene.FloorStart());
  for (const Waypoint& w : ours) {
    Vector2Int t = board.PositionToTile(w.WorldPosition);
    // Applies the edge weight rule to the board's waypoints, which makes the sum comparable with
    // Boost's distance. Beginning at the start tile counts the first step, and adds 0 if the path
    // lists the start itself.
    oursCost += std::abs(t.x - previous.x) + std::abs(t.y - previous.y);
    previous = t;
  }
  Vertex start = f.vertexOf.at(FloorGraph::Key(board.PositionToTile(scene.FloorStart())));
  Vertex goal = f.vertexOf.at(FloorGraph::Key(board.PositionToTile(scene.FloorGoal())));
  // Run again because distances holds the result of the latest search, which may have been the
  // unreachable one.
  BoostPath(f, start, goal, board.PositionToTile(scene.FloorGoal()));
  std::printf("\nSingle-surface search vs Boost Graph astar_search (%zu vertices, %zu edges)\n", f.tiles.size(),
              boost::num_edges(f.graph));
  std::printf("  corner to corner: ours %zu steps, cost %d; Boost cost %.0f\n", ours.size(), oursCost,
              f.distances[goal]);
  for (const char* pair : {"CornerToCorner", "Unreachable"}) {
    double o = reporter.MedianMicros(std::string("Ours/") + pair),
           b = reporter.MedianMicros(std::string("Boost/") + pair);
    PrintFigure(std::string("Ours  ") + pair, o);
    PrintFigure(std::string("Boost ") + pair, b);
    PrintRatio(std::string("ours / Boost, ") + pair + " (goal < 1)", o, b);
  }
  return 0;
}
