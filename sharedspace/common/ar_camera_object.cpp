#include "sharedspace/common/ar_camera_object.h"

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace Korvel::TORVExamples {

engine::Camera* MakeARCameraObject(engine::Scene& scene) {
  engine::Application& app = scene.app();
  // The room exists from the start, so a camera placed before the first session stays put (the
  // device puts its camera at the room's start pose when it first loads the room).
  app.Service<arplatform::sim::SimulatedDevice>().world();
  app.Service<arplatform::ARCameraBackground>();
  engine::GameObject* cameraObject = scene.CreateObject("AR Camera");
  cameraObject->tag = "MainCamera";
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  cameraObject->AddComponent<arplatform::ARCameraDriver>();
  return camera;
}

}  // namespace Korvel::TORVExamples
