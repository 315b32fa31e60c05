// Builders of the plain networking samples' scenes: the low-level networking sample and the
// persistent key-value sample. Both carry a session panel made of the status widgets.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildLowLevelNetworkingScene(engine::Scene& scene);
void BuildPersistentKeyValueScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
