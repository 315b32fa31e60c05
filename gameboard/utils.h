// Helpers of the gameboard: plane and line fitting, the running standard deviation, the
// sorted-list insertion that orders every path search's open list, tile distances, path and
// nearest-node conveniences over a board, and the board's debug drawing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/vector3.h"
#include "gameboard/i_game_board.h"
#include "gameboard/path_node.h"
#include "gameboard/vector2_int.h"

namespace Korvel::TORVExamples::Gameboard {

struct Utils {
  Utils() = delete;

  // Inserts `value` into the ascending `list` by bisection. On meeting an element that
  // compares equal the search stops and the value goes in front of it, which need not be the
  // first or last of a run of equal elements. `comparison(a, b)` returns <0, 0 or >0.
  template <class T, class Comparison>
  static void InsertIntoSortedList(std::vector<T>& list, const T& value, Comparison comparison) {
    size_t lo = 0, hi = list.size();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      int c = comparison(list[mid], value);
      if (c < 0) {
        lo = mid + 1;
      } else if (c > 0) {
        hi = mid;
      } else {
        lo = mid;
        break;
      }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(lo), value);
  }

  // gameBoard.CalculatePath, and whether its last waypoint snaps to the same place as `to`
  // (within 0.01 m). False for an empty path.
  static std::vector<Waypoint> CalculatePath(const IGameBoard& gameBoard, engine::Vector3 from, engine::Vector3 to,
                                             const AgentConfiguration& agent, bool& couldReachDestination);
  // The node position of every surface nearest to `reference` in 3D, by linear search (the
  // first on a tie); (0, 0, 0) for a board without nodes.
  static engine::Vector3 FindNearestLinear(const IGameBoard& gameBoard, engine::Vector3 reference);

  // |dx| + |dy|: a straight step costs 1, a diagonal one 2.
  static int ManhattanDistance(Vector2Int from, Vector2Int to);
  static int ManhattanDistance(const PathNode& from, const PathNode& to) {
    return ManhattanDistance(from.Coordinates, to.Coordinates);
  }
  // sqrt(dx^2 + dy^2) with the differences in float.
  static float EuclideanDistance(Vector2Int a, Vector2Int b);
  static float EuclideanDistance(const PathNode& a, const PathNode& b) {
    return EuclideanDistance(a.Coordinates, b.Coordinates);
  }

  // Plane through the mean of the points with the normal of their covariance, weighted by
  // the squared axis determinants; position and normal are zero for fewer than 3 points and
  // the normal is zero for degenerate point sets.
  static void FastFitPlane(std::span<const engine::Vector3> points, engine::Vector3& position, engine::Vector3& normal);
  // Population standard deviation by Welford's running sums; 0 for no samples.
  static float CalculateStandardDeviation(std::span<const float> samples);
  // Principal direction of the points by power iteration from `direction` ((0, 1, 0) when it
  // is zero or not finite); origin = their mean.
  static void FitLine(std::span<const engine::Vector3> points, engine::Vector3& origin, engine::Vector3& direction,
                      int iterations);
  // Plane by two line fits: the first direction, then the second within the plane across it.
  static void FitPlane(std::span<const engine::Vector3> points, engine::Vector3& position, engine::Vector3& normal,
                       int iterations);

  // Debug view of the board: the spatial tree's quads if asked, and a 0.15 m cube on every node.
  static void DrawGizmos(const IGameBoard& gameBoard, bool visualizeSpatialTree);
};

}  // namespace Korvel::TORVExamples::Gameboard
