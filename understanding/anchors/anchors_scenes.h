// Builders of the anchors sample scene and the hit-tester scene.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildAnchorsScene(engine::Scene& scene);
void BuildHitTesterScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
