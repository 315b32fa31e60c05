// The Pong scene: the AR camera and session, the field, paddle and ball templates, the score
// text, the join and start buttons, and the game controller wired to them.
#pragma once

#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Pong {

void BuildPongScene(engine::Scene& scene);

}  // namespace Korvel::TORVExamples::Pong
