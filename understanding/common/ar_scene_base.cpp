/*
 * Assembles the parts that sample scenes share by creating objects in the given scene and
 * attaching components to them. The functions keep no state of their own; they return pointers to
 * the parts a scene builder goes on to connect, such as the camera, the template or a button's
 * label.
 */
#include "understanding/common/ar_scene_base.h"

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "engine/physics/box_collider.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"

using namespace engine;

namespace Korvel::TORVExamples {

ARSceneBase BuildARSceneBase(Scene& scene, arplatform::PlaneDetection planeDetection) {
  Application& app = scene.app();
  // Called for its effect alone; the returned service is not needed here.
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
  // The cast is unchecked, so callers must pass the integer value of a real PrimitiveType.
  filter->sharedMesh = CreatePrimitiveMesh(static_cast<PrimitiveType>(primitiveType));
  auto* renderer = t->AddComponent<MeshRenderer>();
  renderer->material().color = color;
  if (withCollider) t->AddComponent<BoxCollider>();
  t->transform().localScale(scale);
  return t;
}

Text* AddSampleButton(Scene& scene, GameObject* parent, const std::string& name, const std::string& label, Rect rect,
                      std::function<void()> handler) {
  GameObject* button = shell::MakeButton(scene, name, label, rect, 34);
  if (parent) button->transform().SetParent(&parent->transform());
  shell::BindButton(scene, button, std::move(handler));
  // Relies on the label being the button's first child; a child placed ahead of it would make this
  // return the wrong component or null.
  return button->transform().GetChild(0)->gameObject().GetComponent<Text>();
}

}  // namespace Korvel::TORVExamples
