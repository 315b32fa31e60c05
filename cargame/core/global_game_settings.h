// GlobalGameSettings: the car game's settings asset, reached through GameManager: the reticle's
// materials where an item may be placed and where it may not (too close to the car, or a face too
// steep to stand on), and how steep a face may be.
#pragma once

#include "engine/render/material.h"

struct GlobalGameSettings {
  engine::MaterialPtr AvailableReticleMaterial;
  engine::MaterialPtr UnavailableReticleMaterial;
  // The steepest face (degrees between its normal and up) on which an item may stand; 90 lets any
  // face hit by the reticle's ray count, walls included.
  float MaxPlacementSlopeDegrees = 90.0f;
};
