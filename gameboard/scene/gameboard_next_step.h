// The Gameboard scene's next step for the window's side panel, read from the scene's manager:
// start the session, look at the floor until the board has surfaces, place the actor, call it.
#pragma once

#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples {

class GameboardExampleManager;

shell::NextStep GameboardNextStep(GameboardExampleManager& manager);

}  // namespace Korvel::TORVExamples
