// What tells the Pong players what to do while their phones join the shared space: the sync
// help text for the own phone's state (over a dark backdrop) and one row per phone with its
// state's colour, laid out in a band of the screen starting at `top` (pixels from the top).
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Pong {

void BuildSyncGuidance(engine::Scene& scene, float top);

}  // namespace Korvel::TORVExamples::Pong
