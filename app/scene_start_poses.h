// Where each phone of a window starts in a scene. Most scenes use the window's default (phones
// side by side, turned towards one point ahead of them: WindowCameraControls::StartPose); a scene
// that needs its players elsewhere (at the two ends of a court) says so here, by scene name.
#pragma once

#include <string_view>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/environment.h"

namespace torv {

// The start pose of phone `index` of `count` in the scene named `scene`, in an environment whose
// camera is `start`.
arplatform::sim::CameraPose SceneStartPose(std::string_view scene, const arplatform::sim::EnvironmentCamera& start,
                                           int index, int count);

}  // namespace torv
