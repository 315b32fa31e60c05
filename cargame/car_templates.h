// The car game's templates: a small toy car (a physics body with one box collider, a body, a
// cabin, lights and four wheels whose hubs show their spin) and a flag (a pole, and the "Target"
// part on the physics layer of that name: the pennant and a ring on the floor with the collider
// the car drives into).
#pragma once

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

engine::GameObject* MakeCarTemplate(engine::Scene& scene, engine::Text* speedText);
engine::GameObject* MakeFlagTemplate(engine::Scene& scene, int targetLayer, engine::Color color);
