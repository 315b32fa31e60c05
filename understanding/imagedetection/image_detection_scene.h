// The image-detection sample scene: the AR camera and session, the inspector-created manager
// looking for the crowd poster, the code-created manager, the example manager with the yeti and
// mountain pictures of the living room (assets/environments/living_room/images) and its three buttons.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildImageDetectionScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
