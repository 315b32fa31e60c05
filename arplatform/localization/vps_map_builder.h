// BuildVpsMap: makes a place's map from the environment itself: renders the place from rings of
// viewpoints around it (several distances within its radius, two phone heights, every 30° of
// heading, skipping viewpoints that a wall or an object hides from the place), keeps each view's
// ORB features whose depth is well defined (no depth edge under them) and stores them with their
// 3D positions in the place's frame. Deterministic: the same environment gives the same map.
//
//   auto map = BuildVpsMap(*world, world->description().places[0], {}, [](int done, int total) { ... });
#pragma once

#include <functional>
#include <vector>

#include "arplatform/localization/vps_map.h"
#include "arplatform/sim/environment.h"
#include "engine/core/matrix4x4.h"
#include "engine/core/task_pool.h"

namespace arplatform::sim {
class World;
}

namespace arplatform::localization {

struct MapBuildSettings {
  int width = 360, height = 640;  // the views' pictures (portrait, like a phone held upright)
  float verticalFovDegrees = 55.0f;
  int headings = 12;
  std::vector<float> distanceFractions{0.4f, 0.65f, 0.9f};  // of the place's radius
  std::vector<float> heights{1.15f, 1.55f};                 // metres above the environment's origin
  int featuresPerView = 1200;
  engine::TaskPool* tasks = nullptr;  // casts the views' pictures; null: on the calling thread
};

// `progress` (optional) hears (views done, views planned) after each view.
VpsMap BuildVpsMap(const sim::World& world, const sim::MappedPlace& place, const MapBuildSettings& settings = {},
                   const std::function<void(int, int)>& progress = {});

// The map-space viewpoints (camera-to-world poses) the builder renders for a place.
std::vector<engine::Matrix4x4> MapViewpoints(const sim::World& world, const sim::MappedPlace& place,
                                             const MapBuildSettings& settings);

}  // namespace arplatform::localization
