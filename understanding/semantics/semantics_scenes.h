// Builder of the semantic segmentation sample scene.
#pragma once

#include <string>

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

void BuildSemanticSegmentationScene(engine::Scene& scene);

// A screen-covering image for a channel mask (white where present), drawn in `tint`; hidden.
engine::RawImage* MakeMaskOverlay(engine::Scene& scene, const std::string& name, engine::Color tint);

}  // namespace Korvel::TORVExamples
