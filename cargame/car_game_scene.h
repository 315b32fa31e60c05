// The AR car game scene: place a toy car on the room's floor through a reticle, then three flags,
// then drive the car into each flag with the arrow keys, a gamepad or the on-screen controls.
#pragma once

#include "engine/scene/scene.h"

// Builds the scene "CarGame" (build path "cargame/CarGame.scene").
void BuildCarGameScene(engine::Scene& scene);
