// The single-surface search side by side with Boost Graph's astar_search on the same graphs,
// in two rooms: the shared furnished room and a small winding one (a 64 x 64 floor split by
// walls into one serpentine corridor). Each room's floor tiles are the vertices and their
// on-surface neighbours the edges, weighted by the same step costs (1 straight, 2 diagonal),
// with the same straight-line tile heuristic; Boost runs on an adjacency list and on a
// compressed sparse row graph (its fastest static form). Boost stops when the goal is
// examined; the board stops when it is first reached.
// Boost's edge iterators trip GCC 12's -Wmaybe-uninitialized inside Boost's own headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#pragma GCC diagnostic pop
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "bench/gameboard/bench_report.h"
#include "bench/gameboard/scene_generator.h"
#include "gameboard/path_search.h"

namespace Korvel::TORVExamples::Gameboard::Bench {
namespace {

struct EdgeWeight {
  float weight;
};
using ListGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
using CsrGraph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeWeight>;
using Vertex = std::size_t;

// A room to route in: its scanned board, the two ends, and the floor as a list of tiles.
struct Room {
  std::string name;
  std::unique_ptr<Testing::HeightField> field;  // the board casts into it
  std::unique_ptr<GameBoard> ownBoard;          // null for the shared room
  GameBoard* board = nullptr;
  engine::Vector3 from, to;
  std::vector<Vector2Int> tiles;
  std::unordered_map<uint64_t, Vertex> vertexOf;
  std::vector<std::pair<Vertex, Vertex>> edges;
  std::vector<float> weights;

  static uint64_t Key(Vector2Int t) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(t.x)) << 32) | static_cast<uint32_t>(t.y);
  }
  Vertex VertexAt(engine::Vector3 p) const {
    auto it = vertexOf.find(Key(board->PositionToTile(p)));
    // An off-surface goal is no vertex: the heuristic still aims at it and the search drains.
    return it == vertexOf.end() ? tiles.size() : it->second;
  }
};

void CollectFloor(Room& room) {
  Vector2Int start = room.board->PositionToTile(room.from);
  const Surface* floor = nullptr;
  for (const auto& s : room.board->Surfaces()) {
    if (s->ContainsElement(start)) floor = s.get();
  }
  if (floor == nullptr) throw std::runtime_error("no floor under the start in " + room.name);
  for (const GridNode& n : floor->Elements()) {
    room.vertexOf[Room::Key(n.Coordinates)] = room.tiles.size();
    room.tiles.push_back(n.Coordinates);
  }
  // Edges sorted by source, as the CSR graph wants them.
  for (Vertex v = 0; v < room.tiles.size(); ++v) {
    for (Vector2Int offset : PathSearch::kNeighbourOffsets) {
      auto it = room.vertexOf.find(Room::Key(room.tiles[v] + offset));
      if (it == room.vertexOf.end()) continue;
      room.edges.emplace_back(v, it->second);
      room.weights.push_back(static_cast<float>(std::abs(offset.x) + std::abs(offset.y)));
    }
  }
}

Room& SharedRoom() {
  static Room room = [] {
    Room r;
    r.name = "Room";
    r.board = &SteadyBoard();
    r.from = TheScene().FloorStart();
    r.to = TheScene().FloorGoal();
    CollectFloor(r);
    return r;
  }();
  return room;
}

// 64 x 64 tiles; a wall (a hole the scan cannot see into) every 8th row, open eight tiles at
// alternate ends, so the only way from the first corridor to the last winds through all. The
// scan's flood starts at the centre, which lies mid-corridor.
Room& SerpentineRoom() {
  static Room room = [] {
    constexpr int kSize = 64;
    Room r;
    r.name = "Serpentine64";
    r.field = std::make_unique<Testing::HeightField>(kSize, kSize, Scene::kTileSize, 0.0f);
    bool openRight = true;
    for (int z = 6; z < kSize - 4; z += 8) {
      r.field->Fill(openRight ? 0 : 8, z, openRight ? kSize - 8 : kSize, z + 1, Testing::HeightField::kHole);
      openRight = !openRight;
    }
    r.ownBoard = std::make_unique<GameBoard>(BoardConfiguration::Default(), r.field->Caster());
    const float half = kSize * Scene::kTileSize * 0.5f;
    r.ownBoard->Scan({half, Scene::kEyeHeight, half}, half);
    r.board = r.ownBoard.get();
    r.from = Scene::TileCentre(2, 2, 0.0f);
    r.to = Scene::TileCentre(openRight ? 2 : kSize - 3, kSize - 3, 0.0f);
    CollectFloor(r);
    return r;
  }();
  return room;
}

// Boost's search state, allocated once per graph as a fair peer of the board's kept buffers.
struct SearchState {
  explicit SearchState(size_t n) : predecessors(n), distances(n), costs(n), colours(n) {}
  std::vector<Vertex> path;  // goal first, as the predecessors give it
  std::vector<Vertex> predecessors;
  std::vector<float> distances, costs;
  std::vector<boost::default_color_type> colours;
};

// Thrown to leave astar_search early, which otherwise runs until its queue is empty.
struct FoundGoal {};

template <class Graph>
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

template <class Graph>
class TileHeuristic : public boost::astar_heuristic<Graph, float> {
 public:
  TileHeuristic(const Room* room, Vector2Int goal) : _room(room), _goal(goal) {}
  float operator()(Vertex v) const {
    Vector2Int t = _room->tiles[v];
    float dx = static_cast<float>(t.x - _goal.x), dy = static_cast<float>(t.y - _goal.y);
    return std::sqrt(dx * dx + dy * dy);
  }

 private:
  const Room* _room;
  Vector2Int _goal;
};

template <class Graph, class WeightMap>
float BoostPath(const Room& room, const Graph& graph, WeightMap weights, SearchState& state, Vertex start,
                Vertex goal, Vector2Int goalTile) {
  auto index = boost::get(boost::vertex_index, graph);
  try {
    boost::astar_search(graph, start, TileHeuristic<Graph>(&room, goalTile),
                        boost::visitor(GoalVisitor<Graph>(goal))
                            .weight_map(weights)
                            .predecessor_map(boost::make_iterator_property_map(state.predecessors.begin(), index))
                            .distance_map(boost::make_iterator_property_map(state.distances.begin(), index))
                            .rank_map(boost::make_iterator_property_map(state.costs.begin(), index))
                            .color_map(boost::make_iterator_property_map(state.colours.begin(), index)));
  } catch (const FoundGoal&) {
    // The path itself, as the board returns one.
    state.path.clear();
    for (Vertex v = goal; v != start; v = state.predecessors[v]) state.path.push_back(v);
    return state.distances[goal];
  }
  return -1.0f;
}

ListGraph MakeList(const Room& room) {
  ListGraph g(room.tiles.size());
  for (size_t e = 0; e < room.edges.size(); ++e) {
    boost::add_edge(room.edges[e].first, room.edges[e].second, room.weights[e], g);
  }
  return g;
}

// GCC 12 at -O3 sees an out-of-bounds index inside Boost's CSR construction that is not there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
CsrGraph MakeCsr(const Room& room) {
  std::vector<EdgeWeight> props;
  for (float w : room.weights) props.push_back({w});
  return CsrGraph(boost::edges_are_sorted, room.edges.begin(), room.edges.end(), props.begin(), room.tiles.size());
}
#pragma GCC diagnostic pop

// Cost of the board's path in the same step costs.
int PathCost(const Room& room, const std::vector<Waypoint>& path) {
  int cost = 0;
  Vector2Int previous = room.board->PositionToTile(room.from);
  for (const Waypoint& w : path) {
    Vector2Int t = room.board->PositionToTile(w.WorldPosition);
    cost += std::abs(t.x - previous.x) + std::abs(t.y - previous.y);
    previous = t;
  }
  return cost;
}

void Ours(benchmark::State& state, Room& (*which)(), bool toGoal) {
  Room& room = which();
  const auto agent = AgentConfiguration::CreateSimpleAgent();
  const engine::Vector3 to = toGoal ? room.to : TheScene().Unreachable();
  for (auto _ : state) {
    auto path = room.board->CalculatePath(room.from, to, agent);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["expanded"] = static_cast<double>(room.board->LastExpandedCount());
}

template <bool kCsr>
void Boost(benchmark::State& state, Room& (*which)(), bool toGoal) {
  Room& room = which();
  const engine::Vector3 to = toGoal ? room.to : TheScene().Unreachable();
  const Vertex start = room.VertexAt(room.from), goal = room.VertexAt(to);
  const Vector2Int goalTile = room.board->PositionToTile(to);
  SearchState search(room.tiles.size());
  if constexpr (kCsr) {
    const CsrGraph graph = MakeCsr(room);
    auto weights = boost::get(&EdgeWeight::weight, graph);
    for (auto _ : state) benchmark::DoNotOptimize(BoostPath(room, graph, weights, search, start, goal, goalTile));
  } else {
    const ListGraph graph = MakeList(room);
    auto weights = boost::get(boost::edge_weight, graph);
    for (auto _ : state) benchmark::DoNotOptimize(BoostPath(room, graph, weights, search, start, goal, goalTile));
  }
}

struct Case {
  const char* name;
  Room& (*room)();
  bool toGoal;
};
const Case kCases[] = {
    {"Room/CornerToCorner", SharedRoom, true},
    {"Room/Unreachable", SharedRoom, false},
    {"Serpentine64/EndToEnd", SerpentineRoom, true},
};

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard::Bench

int main(int argc, char** argv) {
  using namespace Korvel::TORVExamples::Gameboard;
  using namespace Korvel::TORVExamples::Gameboard::Bench;
  for (const Case& c : kCases) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("Ours/" + name).c_str(), Ours, c.room, c.toGoal)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BoostList/" + name).c_str(), Boost<false>, c.room, c.toGoal)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BoostCSR/" + name).c_str(), Boost<true>, c.room, c.toGoal)
        ->Unit(benchmark::kMicrosecond);
  }

  MedianReporter reporter;
  RunBenchmarks(argc, argv, reporter);

  std::printf("\nSingle-surface search vs Boost Graph astar_search\n");
  for (Room& (*which)() : {SharedRoom, SerpentineRoom}) {
    Room& room = which();
    auto ours = room.board->CalculatePath(room.from, room.to, AgentConfiguration::CreateSimpleAgent());
    SearchState search(room.tiles.size());
    const CsrGraph graph = MakeCsr(room);
    float boostCost = BoostPath(room, graph, boost::get(&EdgeWeight::weight, graph), search, room.VertexAt(room.from),
                                room.VertexAt(room.to), room.board->PositionToTile(room.to));
    std::printf("  %s: %zu vertices, %zu edges; ours %zu steps, cost %d; Boost cost %.0f\n", room.name.c_str(),
                room.tiles.size(), room.edges.size(), ours.size(), PathCost(room, ours), boostCost);
  }
  for (const Case& c : kCases) {
    const std::string name = c.name;
    const double o = reporter.MedianMicros("Ours/" + name), l = reporter.MedianMicros("BoostList/" + name),
                 r = reporter.MedianMicros("BoostCSR/" + name);
    PrintFigure("Ours      " + name, o);
    PrintFigure("BoostList " + name, l);
    PrintFigure("BoostCSR  " + name, r);
    PrintRatio("ours / Boost adjacency list, " + name + " (goal < 1)", o, l);
    PrintRatio("ours / Boost CSR graph, " + name + " (goal < 1)", o, r);
  }
  return 0;
}
