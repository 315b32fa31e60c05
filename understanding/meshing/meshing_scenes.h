// Builders of the meshing sample scene and the meshing-with-semantics scene.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildMeshingScene(engine::Scene& scene);
void BuildMeshingSemanticsScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
