#include "arplatform/ar_camera_driver.h"

#include "engine/render/camera.h"
#include "engine/scene/game_object.h"

namespace arplatform {

void ARCameraDriver::Wire() {
  _follower.onFrame = [this](ARSession&, const ARFrame& frame) {
    const engine::Matrix4x4& pose = frame.camera().transform();
    transform().SetPositionAndRotation(pose.GetPosition(), pose.rotation());
    if (auto* camera = GetComponent<engine::Camera>())
      camera->projectionMatrix(frame.camera().ProjectionMatrix(camera->pixelWidth(), camera->pixelHeight(),
                                                               camera->nearClipPlane, camera->farClipPlane));
  };
}

}  // namespace arplatform
