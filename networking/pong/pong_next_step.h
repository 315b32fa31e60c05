// The next step of a Pong game, for the desktop window's side panel, read from the game's live
// state (a PongPlay), the scene's join component and scoreboard, and the shared-AR session:
// shared AR's own steps until this phone is Stable (downloading, Join, looking at the room's
// feature-rich object), then waiting for the other player's phone, then on the host placing the
// court where it fits the room and pressing Start, and once the ball runs where to step to meet
// it. When the other side leaves it says so and how to play again.
//
//   ProvidePongNextStep(scene, [controller] { return ReadPong(*controller); });
#pragma once

#include "engine/scene/scene.h"
#include "networking/pong/pong_play.h"
#include "shell/scene_guidance.h"

namespace Korvel::TORVExamples::Pong {

shell::NextStep PongNextStep(engine::Application& app, const PongPlay& play);

// Installs the provider of `scene` (once a frame it reads the game through `read`).
void ProvidePongNextStep(engine::Scene& scene, PongPlayReader read);

}  // namespace Korvel::TORVExamples::Pong
