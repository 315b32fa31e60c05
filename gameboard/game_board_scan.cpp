// Scanning: sample a square patch with downward rays, judge each tile by the flatness, tilt
// and height of its window, drop the rejected tiles and flood-fill the accepted tiles
// connected to the patch's centre into the surfaces.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "gameboard/game_board.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {

namespace {

constexpr uint8_t kRejected = 1;
constexpr uint8_t kVisited = 2;
constexpr uint8_t kQueued = 4;
constexpr float kRayLength = 100.0f;
constexpr float kMissElevation = -100.0f;
// Patches above this many samples (about 38 m square at 0.15 m tiles) give their buffers
// back after the scan instead of keeping them for the next one.
constexpr size_t kKeptSampleCapacity = size_t{1} << 16;

}  // namespace

void GameBoard::Scan(engine::Vector3 origin, float range) {
  if (!origin.IsFinite()) throw std::invalid_argument("Scan origin must be a finite position.");
  if (!std::isfinite(range)) throw std::invalid_argument("Scan range must be a finite number.");
  const int kernel = _settings.KernelSize;
  // A negative kernel passes the oddness check but would index outside the patch.
  if (kernel < 1) throw std::invalid_argument("Kernel size must be positive to scan.");
  const int half = kernel / 2;
  const float ts = _settings.TileSize;

  const Vector2Int bottomLeft = CheckedTile(origin.x - range, origin.z - range, "Scan patch");
  const Vector2Int topRight = CheckedTile(origin.x + range, origin.z + range, "Scan patch");
  const int64_t width64 = static_cast<int64_t>(topRight.x) - bottomLeft.x;
  const int64_t depth64 = static_cast<int64_t>(topRight.y) - bottomLeft.y;
  if (width64 < kernel || depth64 < kernel) {
    throw std::invalid_argument("Range is too short for the specified kernel size.");
  }
  if (width64 * depth64 > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument("Range is too large: a scan samples at most 2147483647 tiles.");
  }
  const int width = static_cast<int>(width64);
  const int depth = static_cast<int>(depth64);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(depth);

  // Sampling, columns outer and rows inner. A non-finite hit height counts as a miss so that it
  // cannot reach the surfaces' elevations.
  std::vector<GridNode>& samples = _scan.samples;
  samples.resize(count);
  for (int column = 0; column < width; ++column) {
    for (int row = 0; row < depth; ++row) {
      Vector2Int tile{bottomLeft.x + column, bottomLeft.y + row};
      engine::Vector3 from{ts * static_cast<float>(tile.x) + ts * 0.5f, origin.y,
                           ts * static_cast<float>(tile.y) + ts * 0.5f};
      std::optional<float> hit;
      if (_rayCast) hit = _rayCast(from, kRayLength, _settings.LayerMask);
      float elevation = hit.has_value() && std::isfinite(*hit) ? *hit : kMissElevation;
      samples[static_cast<size_t>(column + width * row)] =
          GridNode(tile, elevation, 0.0f, std::numeric_limits<float>::max());
    }
  }

  // Window evaluation over the judged area (the border band of `half` tiles is not judged).
  std::vector<uint8_t>& flags = _scan.flags;
  flags.assign(count, 0);
  std::vector<GridNode>& rejected = _scan.rejected;
  rejected.clear();
  std::vector<engine::Vector3>& points = _scan.points;
  std::vector<float>& heights = _scan.heights;
  points.resize(static_cast<size_t>(kernel) * static_cast<size_t>(kernel));
  heights.resize(points.size());
  for (int column = half; column <= width - half - 1; ++column) {
    for (int row = half; row <= depth - half - 1; ++row) {
      size_t k = 0;
      for (int dc = -half; dc <= half; ++dc) {
        for (int dr = -half; dr <= half; ++dr) {
          int c = std::clamp(column + dc, 0, width - 1);
          int r = std::clamp(row + dr, 0, depth - 1);
          const GridNode& s = samples[static_cast<size_t>(c + width * r)];
          points[k] = {ts * static_cast<float>(s.Coordinates.x) + ts * 0.5f, s.Elevation,
                       ts * static_cast<float>(s.Coordinates.y) + ts * 0.5f};
          heights[k] = s.Elevation;
          ++k;
        }
      }
      engine::Vector3 position, normal;
      Utils::FastFitPlane(points, position, normal);
      // Measured against the forward axis: only tilt towards +-z counts.
      float slope = std::fabs(90.0f - engine::Vector3::Angle(engine::Vector3::forward(), normal));
      float deviation = Utils::CalculateStandardDeviation(heights);
      size_t index = static_cast<size_t>(column + width * row);
      GridNode& centre = samples[index];
      centre.Deviation = deviation;
      if (deviation >= _settings.KernelStdDevTol || slope >= _settings.MaxSlope ||
          centre.Elevation <= _settings.MinElevation) {
        flags[index] |= kRejected;
        rejected.push_back(centre);
      }
    }
  }

  InvalidateNodes(rejected);

  // Flood fill from the centre sample across steps of at most StepHeight. Queue entries keep
  // the neighbour difference the sample had when it was queued.
  auto& queue = _scan.queue;
  queue.clear();
  std::vector<GridNode>& accepted = _scan.accepted;
  accepted.clear();
  const int32_t centreIndex = (width / 2) + width * (depth / 2);
  queue.emplace_back(centreIndex, samples[static_cast<size_t>(centreIndex)].DiffFromNeighbour);
  flags[static_cast<size_t>(centreIndex)] |= kQueued;
  for (size_t head = 0; head < queue.size(); ++head) {
    auto [index, diff] = queue[head];
    uint8_t& f = flags[static_cast<size_t>(index)];
    f = static_cast<uint8_t>((f & ~kQueued) | kVisited);
    if ((f & kRejected) != 0) continue;
    GridNode current = samples[static_cast<size_t>(index)];
    current.DiffFromNeighbour = diff;
    accepted.push_back(current);
    for (Vector2Int offset : PathSearch::kNeighbourOffsets) {
      Vector2Int tile = current.Coordinates + offset;
      int column = tile.x - bottomLeft.x;
      int row = tile.y - bottomLeft.y;
      if (column < half || column >= width - half || row < half || row >= depth - half) continue;
      size_t n = static_cast<size_t>(column + width * row);
      if ((flags[n] & kVisited) != 0) continue;
      GridNode& s = samples[n];
      float d = std::fabs(current.Elevation - s.Elevation);
      if (d < s.DiffFromNeighbour) s.DiffFromNeighbour = d;
      if ((flags[n] & kQueued) != 0) continue;
      if (s.DiffFromNeighbour <= _settings.StepHeight) {
        queue.emplace_back(static_cast<int32_t>(n), s.DiffFromNeighbour);
        flags[n] |= kQueued;
      }
    }
  }

  if (accepted.size() > 1) MergeNodes(accepted);

  if (count > kKeptSampleCapacity) _scan = ScanBuffers();
}

}  // namespace Korvel::TORVExamples::Gameboard
