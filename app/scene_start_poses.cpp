#include "app/scene_start_poses.h"

#include "app/window_camera.h"

namespace torv {

arplatform::sim::CameraPose SceneStartPose(std::string_view /*scene*/, const arplatform::sim::EnvironmentCamera& start,
                                           int index, int count) {
  return WindowCameraControls::StartPose(start, index, count);
}

}  // namespace torv
