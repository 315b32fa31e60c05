// PlaneTracker: one session's plane detection. Each sensor capture marks the cells of the plane
// candidates its rays hit (within the scan range); a candidate becomes a plane anchor once
// `kMinCells` of its cells are seen, and its extent and boundary grow with every new cell.
// Collect turns what changed into anchors, which the session reports as added and updated.
// A plane that a scene removed is not reported again.
#pragma once

#include <memory>
#include <vector>

#include "arplatform/ar_anchor.h"
#include "arplatform/sim/sensor_image.h"
#include "arplatform/sim/world.h"
#include "engine/core/vector2.h"

namespace arplatform::sim {

class PlaneTracker {
 public:
  static constexpr int kMinCells = 6;  // 0.06 m² of seen surface

  // Forgets every cell and plane (a new world or a tracking reset).
  void Reset(const World* world);
  // Marks what the capture saw. `detection` filters the candidates' alignments.
  void Scan(const SensorImage& image, PlaneDetection detection, float rangeMetres, int stride);
  // Turns changed candidates into anchors (session space) and appends them to `added` or
  // `updated`. `newIdentifier` makes the GUID of a new plane.
  template <typename MakeId>
  void Collect(const engine::Matrix4x4& worldToSession, MakeId&& newIdentifier,
               std::vector<std::shared_ptr<ARAnchor>>& added, std::vector<std::shared_ptr<ARAnchor>>& updated);

  // Rebuilds every detected plane at the next Collect (after the session space moved).
  void MarkAllDirty();

  size_t planeCount() const;

 private:
  void Rebuild(int candidate, const engine::Matrix4x4& worldToSession, ARPlaneAnchor& anchor) const;

  const World* _world = nullptr;
  std::vector<uint8_t> _seen;
  std::vector<int> _seenCount;  // per candidate
  std::vector<uint8_t> _dirty;  // per candidate
  std::vector<int> _dirtyList;
  std::vector<std::shared_ptr<ARPlaneAnchor>> _anchors;  // per candidate, null until detected
  mutable std::vector<engine::Vector2> _corners, _hull;  // scratch of Rebuild
};

template <typename MakeId>
void PlaneTracker::Collect(const engine::Matrix4x4& worldToSession, MakeId&& newIdentifier,
                           std::vector<std::shared_ptr<ARAnchor>>& added,
                           std::vector<std::shared_ptr<ARAnchor>>& updated) {
  for (int c : _dirtyList) {
    _dirty[c] = 0;
    if (_seenCount[c] < kMinCells) continue;
    if (_anchors[c] && _anchors[c]->removed()) continue;  // a scene removed it: it stays gone
    bool isNew = _anchors[c] == nullptr;
    if (isNew) _anchors[c] = std::make_shared<ARPlaneAnchor>(newIdentifier(), _world->surfaces().planes()[c].alignment);
    Rebuild(c, worldToSession, *_anchors[c]);
    (isNew ? added : updated).push_back(_anchors[c]);
  }
  _dirtyList.clear();
}

}  // namespace arplatform::sim
