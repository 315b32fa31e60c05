// The semantic segmentation scene's next step for the window's side panel, read from the scene's
// live state each frame: wait for the first semantic buffer, switch the features back on when
// they are off, then pick a channel (or name what is under the finger) and see its mask.
#pragma once

#include "engine/scene/scene.h"
#include "understanding/semantics/semantic_segmentation_example_manager.h"

namespace Korvel::TORVExamples {

void ProvideSemanticSegmentationNextStep(engine::Scene& scene, SemanticSegmentationExampleManager& manager);

}  // namespace Korvel::TORVExamples
