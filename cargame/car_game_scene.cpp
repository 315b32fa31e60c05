#include "cargame/car_game_scene.h"

#include "arplatform/ar_mesh_manager.h"
#include "cargame/car_game_layout.h"
#include "cargame/car_game_next_step.h"
#include "cargame/car_templates.h"
#include "cargame/core/game_manager.h"
#include "cargame/core/game_options.h"
#include "cargame/core/log_toggle.h"
#include "cargame/core/logger.h"
#include "cargame/core/rich_text.h"
#include "cargame/input/on_screen_control.h"
#include "cargame/input/player_input_controller.h"
#include "cargame/missions/mission_status_text.h"
#include "cargame/missions/player_mission_manager.h"
#include "cargame/reticle/ar_placement_reticle.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/scroll_view.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"

using namespace engine;

namespace {

// The layer with that name, naming the first free one from 8 up when none has it yet.
int NamedLayer(Application& app, const std::string& name) {
  PhysicsLayers& layers = app.Service<PhysicsWorld>().layers();
  int layer = layers.NameToLayer(name);
  // A name that is already known skips the loop, and naming a layer ends it. With 8 taken and 9
  // free, for example, a new name gets 9.
  for (int candidate = 8; layer < 0 && candidate < 32; ++candidate)
    if (layers.LayerToName(candidate).empty()) {
      layers.SetLayerName(candidate, name);
      layer = candidate;
    }
  // When 8 to 31 are all taken the result is layer 0, and the name stays unassigned.
  return layer < 0 ? 0 : layer;
}

// The on-screen log: a panel named "Logger" (touches on it still place items) holding the text
// in a scroll view that follows the newest line until the player scrolls up; long lines wrap. It
// starts hidden and shows on request (LogToggle).
LogToggle* MakeLogger(Scene& scene, Rect rect, int fontSize, GameObject* toggleButton) {
  GameObject* panel = scene.CreateObject("Logger");
  auto* background = panel->AddComponent<Image>();
  background->rect = rect;
  background->color = Color(0.05f, 0.06f, 0.08f, 0.45f);
  GameObject* viewObject = scene.CreateObject("LoggerView");
  viewObject->transform().SetParent(&panel->transform(), false);
  auto* view = viewObject->AddComponent<ScrollView>();
  view->rect = {14, 8, rect.width - 28, rect.height - 16};
  GameObject* textObject = scene.CreateObject("LoggerText");
  textObject->transform().SetParent(&viewObject->transform(), false);
  auto* text = textObject->AddComponent<RichText>();
  text->fontSize = fontSize;
  text->wordWrap = true;
  auto* logger = panel->AddComponent<Logger>();
  logger->debugAreaText = Ref<Text>(text);
  logger->enableDebug = false;
  auto* toggle = toggleButton->AddComponent<LogToggle>();
  toggle->logger = Ref<Logger>(logger);
  toggle->panelParts = {Ref<UIElement>(background), Ref<UIElement>(view)};
  toggle->label = Ref<Text>(toggleButton->GetComponentInChildren<Text>(true));
  return toggle;
}

// A driving button that holds `path` while a finger is on it.
void MakeDrivingButton(Scene& scene, const std::string& name, const std::string& label, const std::string& path,
                       Rect rect, int fontSize) {
  GameObject* button = shell::MakeButton(scene, name, label, rect, fontSize);
  auto* control = button->AddComponent<OnScreenControl>();
  control->controlPath = path;
  control->area = Ref<UIElement>(button->GetComponent<Button>());
}

std::shared_ptr<PlayerMission> MakeMission(GameObject* car, GameObject* flag) {
  auto mission = std::make_shared<PlayerMission>();
  // The car has priority 0 and the flags 1, 2 and 3, which puts the car first. All three flags
  // share one template.
  mission->PlayerItems.push_back(PlayerItem{.ItemType = ItemType::Car, .Priority = 0, .Template = Ref<GameObject>(car)});
  for (int i = 1; i <= 3; ++i)
    mission->PlayerItems.push_back(PlayerItem{.ItemType = ItemType::Flag, .Priority = i, .Template = Ref<GameObject>(flag)});
  return mission;
}

}  // namespace

void BuildCarGameScene(Scene& scene) {
  Application& app = scene.app();
  float w = static_cast<float>(app.input().screen().width);
  float h = static_cast<float>(app.input().screen().height);
  Korvel::TORVExamples::ARSceneBase base =
      Korvel::TORVExamples::BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  NamedLayer(app, ARPlacementReticle::RAYCAST_LAYER);
  int targetLayer = NamedLayer(app, "Target");

  auto* meshing = scene.CreateObject("ARMeshManager")->AddComponent<arplatform::ARMeshManager>();
  meshing->meshLayerName = ARPlacementReticle::RAYCAST_LAYER;
  // A faint tint: the scanned room shows where the car can drive, the real floor shows through.
  meshing->meshMaterial = Material::Lit(Color(0.55f, 0.85f, 1.0f, 0.16f));
  meshing->meshMaterial->name = "ARMeshTint";

  // Laid out on a 1080 × 1920 screen and scaled to the real one: the texts and option buttons in
  // a band along the top, the log under them when shown, the driving buttons in the bottom
  // corners, so the middle of the view, where the car and the flags stand, stays clear.
  const CarGameLayout layout(w, h);
  GameObject* hint = shell::MakeText(scene, "MissionStatus", "", layout.status, layout.Font(34));
  GameObject* speed = shell::MakeText(scene, "SpeedText", "0 Mph", layout.speed, layout.Font(60));
  GameObject* logButton = shell::MakeButton(scene, "LogButton", LogToggle::kShowLabel, layout.logButton, layout.Font(34));
  GameObject* meshButton = shell::MakeButton(scene, "MeshButton", "MESHING ON", layout.meshButton, layout.Font(34));
  GameObject* restart = shell::MakeButton(scene, "RestartButton", "Restart", layout.restartButton, layout.Font(34));
  LogToggle* logToggle = MakeLogger(scene, layout.log, layout.Font(22), logButton);
  shell::BindButton(scene, logButton, [logToggle] { logToggle->Toggle(); });

  auto settings = std::make_shared<GlobalGameSettings>();
  settings->AvailableReticleMaterial = Material::Unlit(Color(0.3f, 0.95f, 0.5f, 0.85f));
  settings->AvailableReticleMaterial->name = "AvailableReticle";
  settings->UnavailableReticleMaterial = Material::Unlit(Color(1.0f, 0.25f, 0.2f, 0.85f));
  settings->UnavailableReticleMaterial->name = "UnavailableReticle";
  // Floors and table tops; walls and the sides of furniture show the unavailable ring.
  settings->MaxPlacementSlopeDegrees = 30.0f;
  scene.CreateObject("GameManager")->AddComponent<GameManager>()->globalGameSettings = settings;
  auto* options = scene.CreateObject("GameOptions")->AddComponent<GameOptions>();
  options->meshManager = Ref<arplatform::ARMeshManager>(meshing);
  Button* meshButtonWidget = meshButton->GetComponent<Button>();
  shell::BindButton(scene, meshButton, [options, meshButtonWidget] { options->ToggleMeshVisibility(*meshButtonWidget); });

  scene.CreateObject("PlayerInputController")->AddComponent<PlayerInputController>();
  const int drivingFont = layout.Font(42);
  MakeDrivingButton(scene, "TurnLeftControl", "Left", "<Keyboard>/leftArrow", layout.turnLeft, drivingFont);
  MakeDrivingButton(scene, "TurnRightControl", "Right", "<Keyboard>/rightArrow", layout.turnRight, drivingFont);
  MakeDrivingButton(scene, "ReverseControl", "Back", "<Keyboard>/downArrow", layout.reverse, drivingFont);
  MakeDrivingButton(scene, "AccelerateControl", "Go", "<Keyboard>/upArrow", layout.accelerate, drivingFont);

  GameObject* car = MakeCarTemplate(scene, speed->GetComponent<Text>());
  GameObject* flag = MakeFlagTemplate(scene, targetLayer, Color(1.0f, 0.75f, 0.1f));
  auto* manager = scene.CreateObject("PlayerMissionManager")->AddComponent<PlayerMissionManager>();
  manager->mainCamera = Ref<Camera>(base.camera);
  manager->playerMissions.push_back(MakeMission(car, flag));
  Application* application = &app;
  manager->OnMissionCompleted.AddListener(
      [application] { Logger::Instance(*application)->LogInfo("Mission completed: every flag reached"); });
  shell::BindButton(scene, restart, [manager] { manager->StartMission(); });

  auto* status = hint->AddComponent<MissionStatusText>();
  status->manager = Ref<PlayerMissionManager>(manager);
  status->text = Ref<Text>(hint->GetComponent<Text>());

  ProvideCarGameNextStep(scene, manager, base.camera, meshing);
}
