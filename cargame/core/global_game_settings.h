// GlobalGameSettings: the car game's settings asset, reached through GameManager: the reticle's
// materials where an item may be placed and where it is too close to the car.
#pragma once

#include "engine/render/material.h"

struct GlobalGameSettings {
  engine::MaterialPtr AvailableReticleMaterial;
  engine::MaterialPtr UnavailableReticleMaterial;
};
