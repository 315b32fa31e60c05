// Builders of the depth sample scene and the depth-mesh occlusion scene.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildDepthScene(engine::Scene& scene);
void BuildDepthMeshOcclusionScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
