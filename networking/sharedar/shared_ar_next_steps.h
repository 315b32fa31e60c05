// The side panel's next step for the two shared-AR samples: joining and synchronizing as the
// shared-AR guidance tells it, then what each sample shows once this phone is Stable.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void ProvideSharedArSessionNextStep(engine::Scene& scene);
void ProvidePeerSyncStateNextStep(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
