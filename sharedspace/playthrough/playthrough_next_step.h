// The mock playthrough's next step for the window's side panel: while the playthrough runs, how
// many mock players are in the "Quickstart" session; once it is over, that they are stable and
// where their phones stand. One note per mock player with its session and peer state.
#pragma once

#include "engine/scene/scene.h"
#include "sharedspace/playthrough/example_play_controller.h"

namespace Korvel::TORVExamples::Vantle {

void ProvidePlaythroughNextStep(engine::Scene& scene, ExamplePlayController& controller);

}  // namespace Korvel::TORVExamples::Vantle
