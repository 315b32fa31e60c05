// The colour map of depth views: near surfaces warm, far ones cool, from red at 0 m through the
// hues to blue at kDepthColorMapFarMetres and beyond. Shared by the depth manager's debug view
// and by scene displays of depth points, so one colour always means one distance.
#pragma once

#include "engine/core/color.h"

namespace arplatform {

constexpr float kDepthColorMapFarMetres = 5.0f;

engine::Color DepthColor(float metres);

}  // namespace arplatform
