/*
 * Fits lines and planes to point sets, measures spread and tile distances, and answers path and
 * nearest-node queries through an IGameBoard. The fits return their results by reference, and
 * FitLine's direction is also an input, the seed of its iteration. FitPlane runs FitLine twice,
 * while FastFitPlane derives its normal directly from one covariance matrix.
 */
#include "gameboard/utils.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/debug_draw.h"

namespace Korvel::TORVExamples::Gameboard {

using engine::Vector3;

std::vector<Waypoint> Utils::CalculatePath(const IGameBoard& gameBoard, Vector3 from, Vector3 to,
                                           const AgentConfiguration& agent, bool& couldReachDestination) {
  // Cleared before the board is asked, so the early return on an empty path reports false.
  couldReachDestination = false;
  std::vector<Waypoint> path = gameBoard.CalculatePath(from, to, agent);
  if (path.empty()) return path;
  // Both points are snapped before they are compared, so their offsets within a tile do not count;
  // the tolerance leaves room for rounding.
  Vector3 last = gameBoard.SnapToGrid(path.back().WorldPosition);
  couldReachDestination = Vector3::Distance(last, gameBoard.SnapToGrid(to)) <= 0.01f;
  return path;
}

Vector3 Utils::FindNearestLinear(const IGameBoard& gameBoard, Vector3 reference) {
  Vector3 nearest;
  float best = std::numeric_limits<float>::max();
  for (const auto& surface : gameBoard.Surfaces()) {
    for (const GridNode& node : surface->Elements()) {
      Vector3 position = gameBoard.GridNodeToPosition(node);
      float d = Vector3::Distance(position, reference);
      if (d < best) {
        best = d;
        nearest = position;
      }
    }
  }
  return nearest;
}

int Utils::ManhattanDistance(Vector2Int from, Vector2Int to) {
  return std::abs(from.x - to.x) + std::abs(from.y - to.y);
}

float Utils::EuclideanDistance(Vector2Int a, Vector2Int b) {
  float dx = static_cast<float>(a.x - b.x);
  float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

void Utils::FastFitPlane(std::span<const Vector3> points, Vector3& position, Vector3& normal) {
  // Both outputs are set before the early returns, so a failed fit never leaves the caller's old
  // values in them.
  position = normal = Vector3::zero();
  if (points.size() < 3) return;
  Vector3 sum;
  for (const Vector3& p : points) sum += p;
  float n = static_cast<float>(points.size());
  Vector3 mean = sum / n;
  position = mean;

  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (const Vector3& p : points) {
    Vector3 r = p - mean;
    xx += r.x * r.x;
    xy += r.x * r.y;
    xz += r.x * r.z;
    yy += r.y * r.y;
    yz += r.y * r.z;
    zz += r.z * r.z;
  }
  xx /= n;
  xy /= n;
  xz /= n;
  yy /= n;
  yz /= n;
  zz /= n;

  // Each determinant is the minor left when one axis is dropped from the covariance matrix, and
  // each axis vector is a row of its cofactors. For coplanar points a row is either zero or
  // parallel to the normal. A flat patch has xy = yy = yz = 0, so only detY is non-zero and the
  // normal is (0, 1, 0).
  float detX = yy * zz - yz * yz;
  float detY = xx * zz - xz * xz;
  float detZ = xx * yy - xy * xy;
  Vector3 axisX{detX, xz * yz - xy * zz, xy * yz - xz * yy};
  Vector3 axisY{xz * yz - xy * zz, detY, xy * xz - yz * xx};
  Vector3 axisZ{xy * yz - xz * yy, xy * xz - yz * xx, detZ};

  // The weights are cubes of small determinants (about 1e-11 for 0.15 m tiles), whose squares
  // underflow single precision; sum and normalise in double.
  double wX = static_cast<double>(detX) * detX;
  double wY = static_cast<double>(detY) * detY;
  double wZ = static_cast<double>(detZ) * detZ;
  double dx = axisX.x * wX + axisY.x * wY + axisZ.x * wZ;
  double dy = axisX.y * wX + axisY.y * wY + axisZ.y * wZ;
  double dz = axisX.z * wX + axisY.z * wY + axisZ.z * wZ;
  double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The negated test also catches NaN. Position keeps the mean here while the normal stays zero.
  if (!(length > 0.0) || !std::isfinite(length)) return;
  normal = Vector3(static_cast<float>(dx / length), static_cast<float>(dy / length), static_cast<float>(dz / length));
}

float Utils::CalculateStandardDeviation(std::span<const float> samples) {
  float mean = 0.0f, sum = 0.0f;
  int k = 1;
  for (float x : samples) {
    // For {1, 3} the mean goes 0, 1, 2 and sum ends at 0 + 2 * 1 = 2, giving sqrt(2 / 2) = 1.
    float next = mean + (x - mean) / static_cast<float>(k);
    sum += (x - mean) * (x - next);
    mean = next;
    ++k;
  }
  // k ends one above the sample count; the lower bound of 1 avoids 0 / 0 for no samples.
  return std::sqrt(sum / static_cast<float>(k - 1 > 1 ? k - 1 : 1));
}

void Utils::FitLine(std::span<const Vector3> points, Vector3& origin, Vector3& direction, int iterations) {
  if (direction.sqrMagnitude() < 1e-10f || !std::isfinite(direction.x)) direction = Vector3::up();
  Vector3 sum;
  for (const Vector3& p : points) sum += p;
  origin = points.empty() ? Vector3::zero() : sum / static_cast<float>(points.size());
  for (int i = 0; i < iterations; ++i) {
    // One round multiplies the direction by the points' scatter matrix without building it, as the
    // sum of r * dot(r, direction). Once the direction becomes zero, every later round leaves it
    // zero.
    double vx = 0, vy = 0, vz = 0;
    for (const Vector3& p : points) {
      Vector3 r = p - origin;
      double dot = static_cast<double>(r.x) * direction.x + static_cast<double>(r.y) * direction.y +
                   static_cast<double>(r.z) * direction.z;
      vx += r.x * dot;
      vy += r.y * dot;
      vz += r.z * dot;
    }
    double length = std::sqrt(vx * vx + vy * vy + vz * vz);
    direction = length > 1e-5 ? Vector3(static_cast<float>(vx / length), static_cast<float>(vy / length),
                                        static_cast<float>(vz / length))
                              : Vector3::zero();
  }
}

void Utils::FitPlane(std::span<const Vector3> points, Vector3& position, Vector3& normal, int iterations) {
  Vector3 d1 = Vector3::forward();
  FitLine(points, position, d1, iterations / 2);
  // Taking out each point's part along d1 keeps the second fit from finding the same line again.
  // Offsets from the mean sum to zero, so the second fit's position matches the first up to
  // rounding.
  std::vector<Vector3> projected(points.begin(), points.end());
  if (d1 != Vector3::zero()) {
    for (Vector3& p : projected) p -= d1 * Vector3::Dot(p - position, d1);
  }
  Vector3 d2 = Vector3::right();
  FitLine(projected, position, d2, iterations / 2);
  normal = Vector3::Cross(d1, d2).normalized();
}

void Utils::DrawGizmos(const IGameBoard& gameBoard, bool visualizeSpatialTree) {
  if (visualizeSpatialTree) gameBoard.SpatialTree().DrawGizmos(gameBoard.Configuration());
  engine::DebugDraw& draw = engine::DebugDraw::Current();
  const Vector3 size{0.15f, 0.15f, 0.15f};
  for (const auto& surface : gameBoard.Surfaces()) {
    for (const GridNode& node : surface->Elements()) draw.DrawCube(gameBoard.GridNodeToPosition(node), size);
  }
}

}  // namespace Korvel::TORVExamples::Gameboard
