/*
 * While enabled, this component follows the session's frames with its object's pose and its
 * Camera's projection, and counts as one viewer of the camera background.
 */
#include "arplatform/ar_camera_driver.h"

#include "arplatform/ar_camera_background.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"

namespace arplatform {

void ARCameraDriver::OnEnable() {
  // The callback is set before the follower starts, so no frame can arrive without it.
  Wire();
  _follower.Start(app());
  app().Service<ARCameraBackground>().AddViewer();
}

void ARCameraDriver::OnDisable() {
  _follower.Stop();
  // Only looked up, not created: without the service there is no viewer count to lower.
  if (auto* background = app().FindService<ARCameraBackground>()) background->RemoveViewer();
}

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
