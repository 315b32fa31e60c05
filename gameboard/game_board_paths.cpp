// Path requests: the three searches chosen by the agent's behaviour, over the board's surfaces.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "gameboard/game_board.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {

// Checks the request, finds the surface under the start and hands over to the search the agent
// asks for. Only the start must lie on a surface. An empty result with a logged warning means the
// request never reached a search.
std::vector<Waypoint> GameBoard::CalculatePath(engine::Vector3 fromPosition, engine::Vector3 toPosition,
                                               const AgentConfiguration& agent) const {
  GridNode source(CheckedTile(fromPosition, "CalculatePath fromPosition"));
  GridNode destination(CheckedTile(toPosition, "CalculatePath toPosition"));
  // An unbounded jump would let the global search wander through gaps without end.
  if (!std::isfinite(agent.JumpDistance)) {
    throw std::invalid_argument("The agent's JumpDistance must be a finite number.");
  }
  // Reset before the early returns, so a request that runs no search reports zero; the searches
  // then add to it.
  _lastExpanded = 0;
  // Both nodes have zero elevation, so two different positions within one tile count as the same.
  if (source == destination) {
    engine::Log::Current().Warning("Attempted to calculate path to the same position.");
    return {};
  }
  int start = FirstSurfaceHolding(source.Coordinates);
  if (start < 0) {
    engine::Log::Current().Warning("Could not locate start position on any surface.");
    return {};
  }
  const Surface& startSurface = *_surfaces[static_cast<size_t>(start)];
  switch (agent.Behaviour) {
    case PathFindingBehaviour::SingleSurface: {
      Vector2Int closest;
      return CalculatePathOnSurface(startSurface, source, destination, closest);
    }
    case PathFindingBehaviour::InterSurfacePreferPerformance:
      return CalculatePathOnBoardLocal(startSurface, source, destination, agent);
    case PathFindingBehaviour::InterSurfacePreferResults:
      return CalculatePathOnBoardGlobal(static_cast<size_t>(start), source, destination, agent);
  }
  // An integer cast to the enum can match no case and arrive here, but only once the start has
  // been found on a surface.
  throw std::logic_error("Path finding behaviour " + std::to_string(static_cast<int>(agent.Behaviour)) +
                         " is not implemented.");
}

std::vector<Waypoint> GameBoard::CalculatePathOnSurface(const Surface& surface, const GridNode& source,
                                                        const GridNode& destination,
                                                        Vector2Int& closestCoordinateToDestination) const {
  auto path = _search.OnSurface(surface, source.Coordinates, destination.Coordinates, _settings.TileSize,
                                closestCoordinateToDestination);
  // Added rather than assigned, because the local mode calls this once for each surface it enters.
  _lastExpanded += _search.ExpandedCount();
  return path;
}

std::vector<Waypoint> GameBoard::CalculatePathOnBoardGlobal(size_t startSurfaceIndex, const GridNode& source,
                                                            const GridNode& destination,
                                                            const AgentConfiguration& agent) const {
  auto path = _search.Global(_surfaces, startSurfaceIndex, source.Coordinates, destination.Coordinates, agent,
                             _settings.TileSize);
  _lastExpanded += _search.ExpandedCount();
  return path;
}

// Searches the start surface, then hops greedily: from the tile reached, towards the goal, onto
// the first neighbouring surface within jumping distance, and searches that one.
std::vector<Waypoint> GameBoard::CalculatePathOnBoardLocal(const Surface& startSurface, const GridNode& source,
                                                           const GridNode& destination,
                                                           const AgentConfiguration& agent) const {
  const float ts = _settings.TileSize;
  const Vector2Int goal = destination.Coordinates;
  Vector2Int current;
  // `current` receives the tile where this search ended; the hops start from there.
  std::vector<Waypoint> path = CalculatePathOnSurface(startSurface, source, destination, current);
  const Surface* surface = &startSurface;
  // Each round hops to another surface, moves one tile into the gap, or gives up.
  while (current != goal) {
    std::array<Vector2Int, 8> neighbours;
    for (size_t i = 0; i < neighbours.size(); ++i) neighbours[i] = current + PathSearch::kNeighbourOffsets[i];
    // Nearest to the goal comes first. The stable sort leaves ties in the order of
    // kNeighbourOffsets, so equal requests give equal paths.
    std::stable_sort(neighbours.begin(), neighbours.end(), [&](Vector2Int a, Vector2Int b) {
      return Utils::EuclideanDistance(a, goal) < Utils::EuclideanDistance(b, goal);
    });
    const float currentDistance = Utils::EuclideanDistance(current, goal);
    Vector2Int next = current;
    bool tried = false;
    bool hopped = false;
    for (Vector2Int n : neighbours) {
      if (surface->ContainsElement(n)) continue;
      // At 0.15 m tiles a straight neighbour is 0.15 m away and a diagonal one 0.21 m, so a jump
      // of 0.2 m allows only straight ones. A jump of 0 allows none, and the path ends on the
      // start surface.
      if (!(Utils::EuclideanDistance(n, current) * ts < agent.JumpDistance)) continue;
      // Strictly nearer, so a step into a gap cannot go back and forth.
      if (!(Utils::EuclideanDistance(n, goal) < currentDistance)) continue;
      // Keeps the first neighbour that passed the filters, even if a later one provides the
      // surface.
      if (!tried) next = n;
      int targetIndex = FirstSurfaceHolding(n);
      if (targetIndex >= 0) {
        const Surface& target = *_surfaces[static_cast<size_t>(targetIndex)];
        // The landing point is the first candidate of this pass, `next`, not `n`.
        engine::Vector3 from = TileToPosition(current, surface->Elevation());
        engine::Vector3 to = TileToPosition(next, target.Elevation());
        // Height counts too. With a 1 m jump and 0.15 m across, a rise of 0.98 m gives 0.991 and
        // passes, while 0.99 m gives 1.001 and fails.
        if (engine::Vector3::Distance(from, to) < agent.JumpDistance) {
          // The search starts at `n`, the tile known to lie on the target; `next` may lie on no
          // surface.
          GridNode entry(n, target.Elevation());
          // Overwrites `current` with the tile reached on the target, so the neighbour list is out
          // of date and the loop must be left.
          std::vector<Waypoint> more = CalculatePathOnSurface(target, entry, destination, current);
          path.insert(path.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
          surface = &target;
          hopped = true;
          break;
        }
      }
      tried = true;
    }
    if (hopped) continue;
    // Without a hop, the next round looks onward from the gap tile. Gap tiles add no waypoints,
    // and `surface` stays the last one walked on, so its elevation still serves as the take-off
    // height.
    current = next;
    // No neighbour passed the filters, so the path stops short of the goal.
    if (!tried) return path;
  }
  // `current` can also reach the goal across a gap, in which case the last waypoint lies before
  // the goal.
  return path;
}

}  // namespace Korvel::TORVExamples::Gameboard
