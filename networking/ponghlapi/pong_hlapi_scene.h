// The replicated Pong scene: the same screen and court look as the hand-made game, on a smaller
// court (±1.25 m), with networked field, paddle and ball templates.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::PongHLAPI {

void BuildPongHLAPIScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::PongHLAPI
