// Builders of the shared-AR sample scenes: the shared-AR session sample (peer indicators, state
// and data logs, greeting and test broadcast) and the peer sync-state sample (pose visualizer,
// help text, state rows and the status panel).
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

void BuildSharedArSessionScene(engine::Scene& scene);
void BuildPeerSyncStateScene(engine::Scene& scene);

// The other phones' indicator: a small phone (dark body, lit screen on its front, lens on its
// back) whose origin is the phone's camera, so it sits where the peer's camera is.
engine::GameObject* MakePhoneIndicatorTemplate(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
