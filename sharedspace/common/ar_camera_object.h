// The AR camera of a shared-space scene whose sessions the scene's own components make: the
// camera object (tagged "MainCamera", driven by the session's frames) and the camera image as the
// screen's background, with the room loaded from the start.
#pragma once

#include "engine/render/camera.h"
#include "engine/scene/scene.h"

namespace Korvel::TORVExamples {

engine::Camera* MakeARCameraObject(engine::Scene& scene);

}  // namespace Korvel::TORVExamples
