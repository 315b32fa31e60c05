// The searches (single surface, global, and local with its greedy hops) checked against a plain
// transcription of the algorithm: a vector open list kept with Utils::InsertIntoSortedList and
// searched linearly, a closed map by tile, and parents looked up by tile. Random furnished boards make many equal-cost
// ties, so the two agree only if the board's reversed open list, slot tables and replacement rules keep the same order.
#include "gameboard/path_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/random.h"
#include "gameboard/test_support/board_fixture.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {
namespace {

using Testing::BoardFixture;
using Testing::HeightField;
using Step = std::tuple<int, int, float, int, const Surface*>;

// The fixed neighbour order, written out independently of the library's table.
constexpr Vector2Int kOrder[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// Packs a tile into one map key, x in the high half and y in the low. Going through uint32_t keeps
// a negative y from sign-extending over x: (2, -1) becomes 0x00000002FFFFFFFF.
uint64_t Key(Vector2Int t) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(t.x)) << 32) | static_cast<uint32_t>(t.y);
}

// Walks parents back from `node` to the start, then reverses the steps. `node` itself need not be
// in `closed`, which lets a search pass the destination as soon as it is generated. The start has
// no parent and is left out, so a path ending on the source is empty.
std::vector<Step> Generate(const std::unordered_map<uint64_t, PathNode>& closed, PathNode node) {
  std::vector<Step> path;
  while (node.HasParent) {
    auto it = closed.find(Key(node.ParentCoordinates));
    PathNode parent = it == closed.end() ? PathNode() : it->second;
    // Gap nodes are walked through but not emitted. A tile reached from a gap or from another
    // surface differs from its parent's Surface and gets 1, later compared with the waypoint's
    // Type as an integer.
    if (node.Surface != nullptr) {
      path.emplace_back(node.Coordinates.x, node.Coordinates.y, node.Elevation, parent.Surface != node.Surface ? 1 : 0,
                        node.Surface);
    }
    node = parent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Where surfaces overlap, the first in board order wins; null means the tile lies in a gap.
const Surface* FirstHolding(const GameBoard& board, Vector2Int n) {
  for (const auto& s : board.Surfaces()) {
    if (s->ContainsElement(n)) return s.get();
  }
  return nullptr;
}

// One best-first search from `source` on `startSurface`: confined to it, or over every surface
// when `global`. `closestTile` is the tile the path ends on.
std::vector<Step> Search(const GameBoard& board, const Surface* startSurface, Vector2Int source, Vector2Int dest,
                         const AgentConfiguration& agent, bool global, Vector2Int& closestTile) {
  const float ts = board.Configuration().TileSize;
  auto firstHolding = [&](Vector2Int n) { return FirstHolding(board, n); };
  PathNode start(source, startSurface);
  start.CostToGoal = Utils::EuclideanDistance(source, dest);
  PathNode closest = start;
  float best = start.CostToGoal;
  std::vector<PathNode> open{start};
  std::unordered_map<uint64_t, PathNode> closed;
  while (!open.empty()) {
    PathNode current = open.front();
    open.erase(open.begin());
    // Closing before the neighbours are generated lets Generate find `current` as the parent of a
    // destination met in this same round.
    closed[Key(current.Coordinates)] = current;
    // The strict comparison keeps the tile expanded first when distances tie. The global search
    // passes over gap tiles here, so that its fallback path ends on a surface.
    if ((!global || current.Surface != nullptr) && current.CostToGoal < best) {
      closest = current;
      best = current.CostToGoal;
    }
    for (Vector2Int offset : kOrder) {
      Vector2Int n = current.Coordinates + offset;
      PathNode successor;
      if (!global) {
        if (!startSurface->ContainsElement(n)) continue;
        successor = PathNode(n, startSurface, current.Coordinates);
        // The search ends when the destination is generated, not when it is taken from the list,
        // so neighbour order and ties shape the returned path.
        if (n == dest) {
          closestTile = n;
          return Generate(closed, successor);
        }
        if (closed.count(Key(n))) continue;
        successor.CostToThis = current.CostToThis + Utils::ManhattanDistance(successor, current);
      } else {
        // The current surface takes precedence over board order, so a tile shared by two surfaces
        // does not cause a switch.
        const Surface* s =
            current.Surface != nullptr && current.Surface->ContainsElement(n) ? current.Surface : firstHolding(n);
        bool off = s == nullptr;
        // A gap node inherits the elevation it was left from, so a height difference shows up on
        // landing.
        successor = off ? PathNode(n, current.Elevation, current.Coordinates) : PathNode(n, s, current.Coordinates);
        int run = off ? current.AggregateOffSurface + 1 : 0;
        float dy = successor.Elevation - current.Elevation;
        float reach = ts * static_cast<float>(run);
        // In a gap dy is 0 and this tests tile size times `run`; on a surface `run` is 0 and it
        // tests the height difference. With a jump distance of 0.45, a step from 0 to 0.3 passes
        // and one from -0.2 to 0.3 is refused.
        if (agent.JumpDistance < std::sqrt(dy * dy + reach * reach)) continue;
        // A destination in a gap does not match; the search then empties the list and falls back
        // to the closest surface tile.
        if (!off && n == dest) {
          closestTile = n;
          return Generate(closed, successor);
        }
        if (closed.count(Key(n))) continue;
        successor.AggregateOffSurface = run;
        // The penalty falls on each gap tile and each change of height; crossing between touching
        // surfaces of equal height adds none.
        successor.CostToThis = current.CostToThis + Utils::ManhattanDistance(successor, current) +
                               (off || dy != 0.0f ? agent.JumpPenalty : 0);
      }
      successor.CostToGoal = Utils::EuclideanDistance(dest, n);
      auto it = std::find(open.begin(), open.end(), successor);
      if (it != open.end()) {
        // An equal cost keeps the queued node, with its parent and place: against a queued 7, a
        // new 7 is dropped while a 6 replaces it.
        if (it->Cost() <= successor.Cost()) continue;
        open.erase(it);
      }
      Utils::InsertIntoSortedList(open, successor, [](const PathNode& a, const PathNode& b) { return a.CompareTo(b); });
    }
  }
  // If no expanded tile came nearer than the source, `closest` is still the start and the path is
  // empty.
  closestTile = closest.Coordinates;
  return Generate(closed, closest);
}

std::vector<Step> Reference(const GameBoard& board, engine::Vector3 from, engine::Vector3 to,
                            const AgentConfiguration& agent) {
  Vector2Int source = board.PositionToTile(from), dest = board.PositionToTile(to);
  const Surface* surface = FirstHolding(board, source);
  if (source == dest || surface == nullptr) return {};
  Vector2Int current;
  if (agent.Behaviour != PathFindingBehaviour::InterSurfacePreferPerformance) {
    return Search(board, surface, source, dest, agent,
                  agent.Behaviour == PathFindingBehaviour::InterSurfacePreferResults, current);
  }
  // The local mode: the start surface, then greedy hops towards the goal onto other surfaces.
  const float ts = board.Configuration().TileSize;
  auto centre = [&](Vector2Int t, float y) {
    return engine::Vector3(ts * static_cast<float>(t.x) + ts * 0.5f, y, ts * static_cast<float>(t.y) + ts * 0.5f);
  };
  std::vector<Step> path = Search(board, surface, source, dest, agent, false, current);
  while (current != dest) {
    std::vector<Vector2Int> around;
    for (Vector2Int offset : kOrder) around.push_back(current + offset);
    // The sort must be stable so that neighbours equally far from the goal keep the order of
    // kOrder.
    std::stable_sort(around.begin(), around.end(), [&](Vector2Int a, Vector2Int b) {
      return Utils::EuclideanDistance(a, dest) < Utils::EuclideanDistance(b, dest);
    });
    Vector2Int next = current;
    bool tried = false, hopped = false;
    for (Vector2Int n : around) {
      if (surface->ContainsElement(n)) continue;
      if (!(Utils::EuclideanDistance(n, current) * ts < agent.JumpDistance)) continue;
      // Demanding a strictly smaller distance starts each further round nearer the goal, so the
      // loop cannot cycle.
      if (!(Utils::EuclideanDistance(n, dest) < Utils::EuclideanDistance(current, dest))) continue;
      if (!tried) next = n;
      if (const Surface* target = FirstHolding(board, n)) {
        if (engine::Vector3::Distance(centre(current, surface->Elevation()), centre(next, target->Elevation())) <
            agent.JumpDistance) {
          // Search moves `current` to the tile where the added steps end, and the next round
          // starts there on the new surface.
          std::vector<Step> more = Search(board, target, n, dest, agent, false, current);
          path.insert(path.end(), more.begin(), more.end());
          surface = target;
          hopped = true;
          break;
        }
      }
      tried = true;
    }
    if (hopped) continue;
    // Without a hop, `current` advances to the first acceptable tile and adds nothing to the path,
    // while `surface` stays the one last walked. If no tile was acceptable, `next` still equals
    // `current` and the loop ends.
    current = next;
    if (!tried) break;
  }
  return path;
}

// Brings waypoints into the form Reference returns. Surfaces are compared by identity and heights
// exactly, with no tolerance.
std::vector<Step> Steps(const GameBoard& board, const std::vector<Waypoint>& path) {
  std::vector<Step> steps;
  for (const Waypoint& w : path) {
    Vector2Int t = board.PositionToTile(w.WorldPosition);
    steps.emplace_back(t.x, t.y, w.WorldPosition.y, static_cast<int>(w.Type), w.Surface.get());
  }
  return steps;
}

// A 64-tile floor with random blocks (raised, sunk, or holes), scanned on a lattice; tiles
// start at `origin`.
void Furnish(BoardFixture& f, engine::Random& random, int origin) {
  const float heights[] = {0.05f, 0.3f, 0.7f, -0.2f, HeightField::kHole};
  for (int i = 0; i < 14; ++i) {
    int x = random.Range(0, 60), z = random.Range(0, 60);
    f.field.Fill(x, z, x + random.Range(2, 12), z + random.Range(2, 12), heights[random.Range(0, 5)]);
  }
  // Scan points fall at 5, 11, ... 59 on both axes, 100 in all. Blocks are placed in field
  // coordinates, while scans need `origin` added.
  for (int x = 5; x < 60; x += 6) {
    for (int z = 5; z < 60; z += 6) f.ScanAt(origin + x, origin + z);
  }
}

TEST(PathSearch, AgreesWithAPlainTranscriptionOnRandomBoards) {
  const AgentConfiguration agents[] = {
      AgentConfiguration::CreateSimpleAgent(),
      AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferResults),
      AgentConfiguration(0, 0.45f, PathFindingBehaviour::InterSurfacePreferResults),
      AgentConfiguration(5, 0.0f, PathFindingBehaviour::InterSurfacePreferResults),
      AgentConfiguration::CreateJumpingAgent(PathFindingBehaviour::InterSurfacePreferPerformance),
      AgentConfiguration(0, 0.45f, PathFindingBehaviour::InterSurfacePreferPerformance),
  };
  size_t compared = 0, nonEmpty = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    engine::Random random(seed);
    // Odd seeds straddle tile 0, where chunk and root arithmetic meets negative tiles.
    const int origin = seed % 2 == 1 ? -32 : 0;
    BoardFixture f(64, BoardConfiguration::Default(), origin);
    Furnish(f, random, origin);
    std::vector<GridNode> nodes = f.board.SpatialTree().Query(Bounds({origin, origin}, 64));
    // The picks below index into `nodes`, so an empty board must stop the test here.
    ASSERT_FALSE(nodes.empty());
    for (int q = 0; q < 12; ++q) {
      const GridNode& a = nodes[static_cast<size_t>(random.Range(0, static_cast<int>(nodes.size())))];
      // Goals on the start's diagonals make successors of one node tie, where the neighbour
      // order decides; some goals are anywhere, most on a surface.
      int d = random.Range(2, 9);
      // Of the twelve queries, 3, 7 and 11 take any tile, 1 and 9 go along (d, d), 5 goes along
      // (d, -d), and the six even ones pick a tile from `nodes`.
      Vector2Int goal = q % 4 == 3 ? Vector2Int(origin + random.Range(0, 64), origin + random.Range(0, 64))
                        : q % 4 == 1
                            ? a.Coordinates + Vector2Int(d, q % 8 == 1 ? d : -d)
                            : nodes[static_cast<size_t>(random.Range(0, static_cast<int>(nodes.size())))].Coordinates;
      engine::Vector3 from = BoardFixture::Centre(a.Coordinates.x, a.Coordinates.y);
      engine::Vector3 to = BoardFixture::Centre(goal.x, goal.y);
      for (const AgentConfiguration& agent : agents) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " query " << q << " jump " << agent.JumpDistance);
        auto expected = Reference(f.board, from, to, agent);
        auto actual = Steps(f.board, f.board.CalculatePath(from, to, agent));
        ASSERT_EQ(actual, expected);
        ++compared;
        if (!actual.empty()) ++nonEmpty;
      }
    }
  }
  // Two empty paths agree trivially, so more than half of the 6 x 12 x 6 = 432 comparisons must
  // have waypoints.
  EXPECT_GT(nonEmpty, compared / 2);
}

}  // namespace
}  // namespace Korvel::TORVExamples::Gameboard
