#include "understanding/common/ar_scene_base.h"

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"

using namespace engine;

namespace Korvel::TORVExamples {

ARSceneBase BuildARSceneBase(Scene& scene, arplatform::PlaneDetection planeDetection) {
  Application& app = scene.app();
  app.Service<arplatform::ARCameraBackground>();
  GameObject* cameraObject = scene.CreateObject("AR Camera");
  cameraObject->tag = "MainCamera";
  auto* camera = cameraObject->AddComponent<Camera>();
  cameraObject->AddComponent<arplatform::ARCameraDriver>();
  auto* session = scene.CreateObject("ARSession")->AddComponent<arplatform::ARSessionManager>();
  session->planeDetection = planeDetection;
  return {camera, session};
}

GameObject* MakeTemplatePrimitive(Scene& scene, const std::string& name, int primitiveType, Vector3 scale,
                                  Color color, bool withCollider) {
  GameObject* t = scene.CreateTemplate(name);
  auto* filter = t->AddComponent<MeshFilter>();
  filter->sharedMesh = CreatePrimitiveMesh(static_cast<PrimitiveType>(primitiveType));
  auto* renderer = t->AddComponent<MeshRenderer>();
  renderer->material().color = color;
  if (withCollider) t->AddComponent<BoxCollider>();
  t->transform().localScale(scale);
  return t;
}

}  // namespace Korvel::TORVExamples
