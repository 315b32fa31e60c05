/*
 * Assembles the sample scene in dependency order: camera and session, mesh layer, meshing,
 * display, actor template and buttons come first, then the manager that receives references to
 * them. The mesh layer ties two parts together: the mesh manager gets its name, while the
 * manager's ray mask gets its number. StartAR, StopAR and ClearBoard are bound to the manager
 * here, whereas the Place and Call buttons are handed to it as references.
 */
#include "gameboard/scene/gameboard_scene.h"

#include "engine/physics/physics_world.h"
#include "engine/render/contact_shadow.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "gameboard/scene/gameboard_example_manager.h"
#include "gameboard/scene/gameboard_next_step.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"

using namespace engine;

namespace Korvel::TORVExamples {

namespace {

// The layer the mesh blocks go on: its existing number, or the first free one from 8 up.
int MeshLayer(Application& app) {
  PhysicsLayers& layers = app.Service<PhysicsWorld>().layers();
  int layer = layers.NameToLayer(kGameboardMeshLayer);
  // The loop is skipped when the name already has a layer, and ends once one is claimed: with 8
  // taken and 9 free, 9 gets the name.
  for (int candidate = 8; layer < 0 && candidate < 32; ++candidate)
    if (layers.LayerToName(candidate).empty()) {
      layers.SetLayerName(candidate, kGameboardMeshLayer);
      layer = candidate;
    }
  // With 8 to 31 all named, the result is 0, which keeps the shift that builds the ray mask
  // defined.
  return layer < 0 ? 0 : layer;
}

}  // namespace

void BuildGameboardScene(Scene& scene) {
  Application& app = scene.app();
  float w = static_cast<float>(app.input().screen().width);
  float h = static_cast<float>(app.input().screen().height);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  int layer = MeshLayer(app);

  auto* meshing = scene.CreateObject("ARMeshManager")->AddComponent<arplatform::ARMeshManager>();
  meshing->meshLayerName = kGameboardMeshLayer;
  // The environment mesh is physics geometry here: invisible, so the walkable plane stands out
  // (and a software renderer is spared blending it over the whole screen).
  meshing->useInvisibleMaterial = true;

  GameObject* plane = scene.CreateObject("WalkablePlane");
  auto* display = plane->AddComponent<MeshFilter>();
  plane->AddComponent<MeshRenderer>()->material(Material::Unlit(Color(0.2f, 0.9f, 0.45f, 0.45f)));

  // The actor's origin is its feet: the capsule body (2 units tall) stands on it.
  GameObject* actor = scene.CreateTemplate("Actor");
  GameObject* body = scene.CreateTemplate("ActorBody");
  body->transform().SetParent(&actor->transform(), false);
  body->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(PrimitiveType::Capsule);
  body->AddComponent<MeshRenderer>()->material(Material::Lit(Color(1.0f, 0.45f, 0.2f)));
  // The 2-unit capsule scaled by 0.08 is 0.16 tall, so raising its centre by half of that, 0.08,
  // puts its bottom at the actor's origin.
  body->transform().localScale({0.1f, 0.08f, 0.1f});
  body->transform().localPosition({0, 0.08f, 0});
  actor->AddComponent<ContactShadow>();

  shell::MakeText(scene, "Title", "Gameboard", {40, 40, w - 80, 70}, 52);
  // Three columns with 40 margins: at w = 1080 the buttons span 40 to 350, 380 to 700 and 730 to
  // 1040.
  GameObject* start = shell::MakeButton(scene, "StartARButton", "StartAR", {40, h - 300, w / 3 - 50, 110});
  GameObject* stop = shell::MakeButton(scene, "StopARButton", "StopAR", {w / 3 + 20, h - 300, w / 3 - 40, 110});
  GameObject* clear = shell::MakeButton(scene, "ClearBoardButton", "ClearBoard", {2 * w / 3 + 10, h - 300, w / 3 - 50, 110});
  GameObject* replace = shell::MakeButton(scene, "ReplaceButton", "Place", {40, h - 170, w / 2 - 60, 120});
  GameObject* call = shell::MakeButton(scene, "CallButton", "Call", {w / 2 + 20, h - 170, w / 2 - 60, 120});

  auto* manager = scene.CreateObject("GameboardExampleManager")->AddComponent<GameboardExampleManager>();
  manager->_arCamera = Ref<Camera>(base.camera);
  manager->_meshManager = Ref<arplatform::ARMeshManager>(meshing);
  manager->_walkablePlaneMesh = Ref<MeshFilter>(display);
  manager->_actorTemplate = Ref<GameObject>(actor);
  // The mask is a bit set, not a layer number: layer 8 becomes 0x100, so scan rays consider that
  // layer alone.
  manager->_raycastLayerMask = LayerMask(1u << layer);
  manager->_replaceButton = Ref<Button>(replace->GetComponent<Button>());
  // The label is a child of the button; the manager rewrites it as placement proceeds.
  manager->_replaceButtonText = Ref<Text>(replace->GetComponentInChildren<Text>());
  manager->_callButton = Ref<Button>(call->GetComponent<Button>());
  shell::BindButton(scene, start, [manager] { manager->StartAR(); });
  shell::BindButton(scene, stop, [manager] { manager->StopAR(); });
  shell::BindButton(scene, clear, [manager] { manager->ClearBoard(); });
  // The provider holds a Ref and checks it on each call, so a destroyed manager yields an empty
  // step instead of a dangling pointer.
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [ref = Ref<GameboardExampleManager>(manager)](engine::Application&) -> shell::NextStep {
        GameboardExampleManager* m = ref.get();
        return m != nullptr ? GameboardNextStep(*m) : shell::NextStep{};
      });
}

}  // namespace Korvel::TORVExamples
