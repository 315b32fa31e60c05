// The one thing a board needs from the physics world: the height of the first hit straight
// below a point. The scene binds it to the engine's ray casts against the environment mesh;
// tests and benchmarks bind it to height fields.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/vector3.h"

namespace Korvel::TORVExamples::Gameboard {

// World y of the first hit on a ray from `origin` in direction (0, -1, 0), at most
// `maxDistance` metres long, hitting only layers set in `layerMask`; nothing when it misses.
using DownwardRayCast =
    std::function<std::optional<float>(const engine::Vector3& origin, float maxDistance, uint32_t layerMask)>;

}  // namespace Korvel::TORVExamples::Gameboard
