// The mock playthrough scene: the local phone's AR camera, a status line, the on-screen log and
// the ExamplePlayController with three mock players (two in the session, one that joins
// nothing but is marked stable).
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Vantle {

void BuildMockPlaythroughScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::Vantle
