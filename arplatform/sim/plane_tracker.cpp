/*
 * Records which grid cells of each plane candidate the sensor has seen and derives an anchor's
 * pose, extent and outline from them. Scan marks cells and queues their candidate in _dirtyList;
 * Collect drains that list and calls Rebuild for those that qualify. _dirty mirrors the list, so a
 * candidate is queued at most once between two Collects. Reset has to come first: it binds the
 * world, without which Scan does nothing, and sizes the arrays that the other methods index.
 */
#include "arplatform/sim/plane_tracker.h"

#include <algorithm>

namespace arplatform::sim {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

void PlaneTracker::Reset(const World* world) {
  _world = world;
  const size_t cells = world ? world->surfaces().planeCellCount() : 0;
  const size_t candidates = world ? world->surfaces().planes().size() : 0;
  _seen.assign(cells, 0);
  _seenCount.assign(candidates, 0);
  _dirty.assign(candidates, 0);
  _dirtyList.clear();
  // Others may still hold these anchors through shared pointers, so they are flagged as removed
  // before the tracker lets go of them.
  for (auto& a : _anchors)
    if (a) a->_removed = true;
  _anchors.assign(candidates, nullptr);
}

size_t PlaneTracker::planeCount() const {
  return static_cast<size_t>(
      std::count_if(_anchors.begin(), _anchors.end(), [](const auto& a) { return a != nullptr; }));
}

void PlaneTracker::Scan(const SensorImage& image, PlaneDetection detection, float range, int stride) {
  if (_world == nullptr || detection == PlaneDetection::None) return;
  const bool horizontal = HasFlag(detection, PlaneDetection::Horizontal);
  const bool vertical = HasFlag(detection, PlaneDetection::Vertical);
  const WorldSurfaces& surfaces = _world->surfaces();
  const auto& planes = surfaces.planes();
  // A stride of 0 would keep the loops below from advancing.
  stride = std::max(1, stride);
  // Sampling starts half a stride in, so stride 4 reads pixels 2, 6, 10 and so on.
  for (int y = stride / 2; y < image.height; y += stride) {
    for (int x = stride / 2; x < image.width; x += stride) {
      size_t i = image.Index(x, y);
      uint32_t tri = image.triangles[i];
      if (tri == SensorImage::kNoTriangle || image.depth[i] > range) continue;
      int c = surfaces.TrianglePlane(tri);
      if (c < 0) continue;
      bool wanted = planes[c].alignment == PlaneAlignment::Horizontal ? horizontal : vertical;
      if (!wanted) continue;
      uint32_t cell = surfaces.PlaneCellAt(c, image.WorldPoint(i));
      // Only the first sighting of a cell counts. _seenCount therefore holds distinct cells, and a
      // view that shows nothing new queues no update.
      if (_seen[cell]) continue;
      _seen[cell] = 1;
      ++_seenCount[c];
      if (!_dirty[c]) {
        _dirty[c] = 1;
        _dirtyList.push_back(c);
      }
    }
  }
}

void PlaneTracker::Rebuild(int c, const Matrix4x4& worldToSession, ARPlaneAnchor& anchor) const {
  const PlaneCandidate& pc = _world->surfaces().planes()[c];
  const float cs = WorldSurfaces::kPlaneCellSize;
  // Per row of the grid, the first and last seen cell: enough for the extent and the hull.
  int minU = pc.cellsU, maxU = -1, minV = pc.cellsV, maxV = -1;
  std::vector<engine::Vector2>& corners = _corners;
  corners.clear();
  for (int v = 0; v < pc.cellsV; ++v) {
    int first = -1, last = -1;
    // _seen is one flat array for the candidates' grids; this grid starts at firstCell and lies
    // row by row, cellsU cells to a row.
    const uint8_t* row = &_seen[pc.firstCell + static_cast<size_t>(v) * pc.cellsU];
    for (int u = 0; u < pc.cellsU; ++u)
      if (row[u]) {
        if (first < 0) first = u;
        last = u;
      }
    if (first < 0) continue;
    minU = std::min(minU, first), maxU = std::max(maxU, last);
    minV = std::min(minV, v), maxV = std::max(maxV, v);
    corners.push_back({first * cs, v * cs});
    corners.push_back({first * cs, (v + 1) * cs});
    corners.push_back({(last + 1) * cs, v * cs});
    corners.push_back({(last + 1) * cs, (v + 1) * cs});
  }
  if (maxU < 0) return;
  // The far edge of the last cell is at index + 1, so cells 2 to 5 span 2 to 6 and are centred on
  // 4.
  float cu = (minU + maxU + 1) * 0.5f * cs, cv = (minV + maxV + 1) * 0.5f * cs;

  // Anchor frame: x along the candidate's u axis, y its normal, z its v axis, at the centre.
  Vector3 centre = pc.gridOrigin + pc.axisU * cu + pc.axisV * cv;
  Quaternion rotation = Quaternion::LookRotation(pc.axisV, pc.normal);
  anchor._transform = worldToSession * Matrix4x4::TRS(centre, rotation, Vector3::one());
  anchor._extent = {(maxU - minU + 1) * cs, 0.0f, (maxV - minV + 1) * cs};

  // Monotone-chain convex hull in (u, v), anticlockwise.
  std::sort(corners.begin(), corners.end(), [](auto a, auto b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Adjacent rows can push the same corner twice. Both copies come from the same integer times cs,
  // so exact comparison finds them.
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  auto cross = [](engine::Vector2 o, engine::Vector2 a, engine::Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<engine::Vector2>& hull = _hull;
  hull.assign(corners.size() * 2, {});
  size_t k = 0;
  // The first pass builds the lower chain and the second returns along the upper one, with t
  // guarding the lower chain from being popped. Popping on <= also drops collinear points, so a
  // full rectangle of cells keeps four corners.
  for (size_t i = 0; i < corners.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
    hull[k++] = corners[i];
  }
  for (size_t i = corners.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], corners[i - 1]) <= 0) --k;
    hull[k++] = corners[i - 1];
  }
  // The second pass ends on the starting point, which would otherwise appear twice.
  hull.resize(k > 1 ? k - 1 : k);
  anchor._boundary.clear();
  for (const auto& h : hull) anchor._boundary.push_back({h.x - cu, 0.0f, h.y - cv});
}

void PlaneTracker::MarkAllDirty() {
  for (size_t c = 0; c < _anchors.size(); ++c) {
    // Skipping queued candidates matters: a duplicate in the list would report the plane twice in
    // one Collect.
    if (!_anchors[c] || _dirty[c]) continue;
    _dirty[c] = 1;
    _dirtyList.push_back(static_cast<int>(c));
  }
}

}  // namespace arplatform::sim
