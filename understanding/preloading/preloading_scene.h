// Builder of the preloading sample scene.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Preloading {

void BuildPreloadingScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::Preloading
