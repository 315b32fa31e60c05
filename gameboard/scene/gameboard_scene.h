// Builder of the gameboard sample scene: the AR camera and session, live meshing on the
// "ARMeshLiDAR" physics layer (what the board's scan rays hit), the walkable-plane display, the
// actor template and the sample's buttons.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

inline constexpr const char* kGameboardMeshLayer = "ARMeshLiDAR";

void BuildGameboardScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
