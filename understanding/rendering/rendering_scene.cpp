/*
 * Builds the custom rendering scene: a tagged AR camera, a cube placed from the room's
 * description, and RenderingDemo with three buttons. The buttons call straight into the demo,
 * which holds the state; the scene only copies the returned label onto the depth button. The next
 * step reads the same demo.
 */
#include "understanding/rendering/rendering_scene.h"

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/rendering/rendering_demo.h"
#include "understanding/rendering/rendering_next_step.h"

using namespace engine;

namespace Korvel::TORVExamples::Rendering {

namespace {

// The room's spot "rendering_cube" in the session space of a session started at the room's
// camera (origin there, heading kept, gravity aligned), else kCubeSessionPosition.
Vector3 CubePosition(Application& app) {
  auto& device = app.Service<arplatform::sim::SimulatedDevice>();
  // Falls back to the default room when the device has no world yet. The cube is placed once,
  // while the scene is built, so a world set later does not move it.
  const auto room = device.hasWorld() ? device.sharedWorld() : arplatform::sim::World::Default();
  const auto& description = room->description();
  const auto* spot = description.FindSpot("rendering_cube");
  if (spot == nullptr) return {kCubeSessionPosition[0], kCubeSessionPosition[1], kCubeSessionPosition[2]};
  // Subtracting the camera's position and then undoing its yaw gives session space. With the
  // camera at (1, 1.5, 2), yaw 0 and the spot at (1, 0.55, 5), the cube stands at (0, -0.95, 3).
  return Quaternion::Euler(0, -description.camera.yaw, 0) * (spot->position - description.camera.position);
}

}  // namespace

void BuildRenderingScene(Scene& scene) {
  Application& app = scene.app();
  const float w = static_cast<float>(app.input().screen().width);
  // The result is dropped on purpose: the call is made only so that the service exists.
  app.Service<arplatform::ARCameraBackground>();
  GameObject* cameraObject = scene.CreateObject("AR Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->AddComponent<Camera>();
  cameraObject->AddComponent<arplatform::ARCameraDriver>();

  GameObject* cube = scene.CreateObject("VirtualCube");
  cube->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
  cube->AddComponent<MeshRenderer>()->material().color = Color(0.95f, 0.3f, 0.75f);
  cube->transform().position(CubePosition(app));
  cube->transform().localScale({0.35f, 0.35f, 0.35f});

  shell::MakeText(scene, "Title", "Custom AR rendering", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Start rendering, then show depth: the table hides the cube.", {40, 115, w - 80, 60},
                  34);
  auto* demo = scene.CreateObject("RenderingDemo")->AddComponent<RenderingDemo>();
  // Margins of 40 on both sides and two gaps of 20 leave three equal widths. With w = 1080 each is
  // 320, and the buttons start at 40, 380 and 720.
  const float third = (w - 80 - 40) / 3.0f;
  GameObject* start = shell::MakeButton(scene, "StartButton", "Start", {40, 190, third, 90}, 36);
  GameObject* stop = shell::MakeButton(scene, "StopButton", "Stop", {60 + third, 190, third, 90}, 36);
  // The first label matches the demo's depth flag, which starts as false.
  GameObject* depth = shell::MakeButton(scene, "DepthButton", "Show Depth", {80 + 2 * third, 190, third, 90}, 36);
  shell::BindButton(scene, start, [demo] { demo->StartRendering(); });
  shell::BindButton(scene, stop, [demo] { demo->StopRendering(); });
  Ref<Text> depthLabel(depth->GetComponentInChildren<Text>());
  shell::BindButton(scene, depth, [demo, depthLabel] {
    // The label comes from the toggle itself, so it follows the flag even when rendering has not
    // started.
    const std::string label = demo->ToggleDepthRendering();
    // The flag has changed by now even if the label object is gone; only the text update is
    // skipped.
    if (Text* t = depthLabel.get()) t->text = label;
  });
  ProvideRenderingNextStep(scene, *demo);
}

}  // namespace Korvel::TORVExamples::Rendering
