// The next steps of the two meshing scenes for the window's side panel, read from the scenes'
// live state each frame. Meshing: wait for scene understanding (or say that it failed), then look
// around until the room is meshed. Meshing with semantics: wait for the first semantic buffer,
// switch the view on, step from the depth view to the semantic channels.
#pragma once

#include "engine/scene/scene.h"
#include "understanding/meshing/meshing_example_manager.h"
#include "understanding/meshing/meshing_semantics_example_manager.h"

namespace Korvel::TORVExamples {

void ProvideMeshingNextStep(engine::Scene& scene, MeshingExampleManager& manager);
void ProvideMeshingSemanticsNextStep(engine::Scene& scene, MeshingSemanticsExampleManager& manager);

}  // namespace Korvel::TORVExamples
