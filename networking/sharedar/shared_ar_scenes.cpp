#include "networking/sharedar/shared_ar_scenes.h"

#include "arplatform/phones/phone_geometry.h"
#include "arplatform/preload/feature_preload_manager.h"
#include "engine/render/material.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "networking/sharedar/input_field_binding.h"
#include "networking/sharedar/peer_direction_markers.h"
#include "networking/sharedar/peer_pose_visualizer.h"
#include "networking/sharedar/shared_ar_join_panel.h"
#include "networking/sharedar/shared_ar_next_steps.h"
#include "networking/sharedar/shared_ar_session_example_manager.h"
#include "networking/widgets/network_status.h"
#include "networking/widgets/session_id_field.h"
#include "networking/widgets/sync_state_help_text.h"
#include "networking/widgets/sync_state_tracking_list.h"
#include "networking/widgets/sync_status_display.h"
#include "shell/button_binding.h"
#include "shell/scrolling_log.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"

using namespace engine;
using namespace Korvel::TORVExamples::Helpers;

namespace Korvel::TORVExamples {

namespace {

GameObject* AddPart(Scene& scene, GameObject* parent, const std::string& name, PrimitiveType type, Vector3 centre,
                    Vector3 size, std::shared_ptr<Material> material) {
  GameObject* part = scene.CreateTemplate(name);
  part->transform().SetParent(&parent->transform(), false);
  part->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(type);
  part->AddComponent<MeshRenderer>()->material(material);
  part->transform().localPosition(centre);
  part->transform().localScale(size);
  return part;
}

struct SharedArPanel {
  SharedArJoinPanel* joiner = nullptr;
  float top = 0;  // the first free row below the panel
};

// Title, connection status, session identifier with its generator, join and leave buttons gated
// on preloading, the preload line, the AR session (maps on) and the preload manager.
SharedArPanel BuildSharedArPanel(Scene& scene, const std::string& title) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::Horizontal);
  base.session->isSharedExperienceEnabled = true;
  auto* preload = scene.CreateObject("FeaturePreloadManager")->AddComponent<arplatform::FeaturePreloadManager>();
  preload->featuresToPreload = {arplatform::Feature::ContextAwareness, arplatform::Feature::Dbow};

  shell::MakeText(scene, "Title", title, {40, 30, w - 80, 70}, 52);
  GameObject* indicator = scene.CreateObject("ConnectedIndicator");
  auto* indicatorImage = indicator->AddComponent<Image>();
  indicatorImage->rect = {40, 120, 50, 50};
  GameObject* statusText = shell::MakeText(scene, "ConnectedIndicatorText", "", {110, 110, w - 150, 70}, 34);
  auto* status = scene.CreateObject("NetworkStatus")->AddComponent<NetworkStatus>();
  status->ConnectedIndicator = Ref<Image>(indicatorImage);
  status->ConnectedIndicatorText = Ref<Text>(statusText->GetComponent<Text>());

  GameObject* fieldObject = scene.CreateObject("SessionIDField");
  auto* field = fieldObject->AddComponent<SessionIDField>();
  field->rect = {40, 200, w * 0.6f, 100};
  field->placeholder = "Session ID";
  field->fontSize = 44;
  GameObject* generate = shell::MakeButton(scene, "GenerateButton", "Generate", {w * 0.6f + 60, 200, w * 0.4f - 100, 100});
  auto* generator = scene.CreateObject("SessionIDGenerator")->AddComponent<SessionIDGenerator>();
  generator->generateButton = Ref<Button>(generate->GetComponent<Button>());
  generator->idField = Ref<InputField>(field);
  shell::BindButton(scene, generate, [generator] { generator->AssignRandomText(); });

  GameObject* join = shell::MakeButton(scene, "JoinButton", "Join", {40, 320, w * 0.5f - 60, 100});
  GameObject* leave = shell::MakeButton(scene, "LeaveButton", "Leave", {w * 0.5f + 20, 320, w * 0.5f - 60, 100});
  GameObject* preloadText = shell::MakeText(scene, "PreloadText", "Preparing shared AR", {40, 430, w - 80, 50}, 30);

  auto* joiner = scene.CreateObject("SharedArJoinPanel")->AddComponent<SharedArJoinPanel>();
  joiner->idField = Ref<SessionIDField>(field);
  joiner->joinButton = Ref<Button>(join->GetComponent<Button>());
  joiner->leaveButton = Ref<Button>(leave->GetComponent<Button>());
  joiner->preloadManager = Ref<arplatform::FeaturePreloadManager>(preload);
  joiner->arSessionManager = Ref<arplatform::ARSessionManager>(base.session);
  joiner->preloadText = Ref<Text>(preloadText->GetComponent<Text>());
  return {joiner, 490};
}

// The help text over a backdrop, at `top`.
void BuildHelpText(Scene& scene, float top, float height) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  GameObject* backdrop = scene.CreateObject("HelpBackdrop");
  auto* image = backdrop->AddComponent<Image>();
  image->rect = {30, top, w - 60, height};
  image->color = Color(0.0f, 0.0f, 0.0f, 0.55f);
  GameObject* text = shell::MakeText(scene, "HelpText", "", {50, top + 10, w - 100, height - 20}, 32);
  auto* help = scene.CreateObject("SyncStateHelpText")->AddComponent<SyncStateHelpText>();
  help->_helpText = Ref<Text>(text->GetComponent<Text>());
  help->_backdrop = Ref<Image>(image);
}

// The rows of peers' states under a vertical layout at `top`.
void BuildTrackingList(Scene& scene, float top, float height) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  GameObject* list = scene.CreateObject("PeerTrackers");
  auto* layout = list->AddComponent<VerticalLayoutGroup>();
  layout->rect = {30, top, w - 60, height};
  layout->spacing = 8;

  GameObject* row = scene.CreateTemplate("PeerTrackerRow");
  auto* background = row->AddComponent<Image>();
  background->rect = {0, 0, w - 60, 60};
  background->color = Color(0.0f, 0.0f, 0.0f, 0.55f);
  background->raycastTarget = false;
  GameObject* swatch = scene.CreateTemplate("Indicator");
  swatch->transform().SetParent(&row->transform(), false);
  auto* swatchImage = swatch->AddComponent<Image>();
  swatchImage->rect = {12, 12, 36, 36};
  swatchImage->raycastTarget = false;
  GameObject* label = scene.CreateTemplate("IndicatorText");
  label->transform().SetParent(&row->transform(), false);
  auto* labelText = label->AddComponent<Text>();
  labelText->rect = {64, 8, w - 140, 50};
  labelText->fontSize = 32;
  auto* tracked = row->AddComponent<SyncStateTrackedPeer>();
  tracked->_connectedIndicator = Ref<Image>(swatchImage);
  tracked->_connectedIndicatorText = Ref<Text>(labelText);

  auto* tracking = scene.CreateObject("SyncStateTrackingList")->AddComponent<SyncStateTrackingList>();
  tracking->_peerTrackers = Ref<VerticalLayoutGroup>(layout);
  tracking->_rowTemplate = Ref<GameObject>(row);
}

void BuildOnScreenLog(Scene& scene, Rect rect) {
  ScrollingLog* log = shell::MakeScrollingLog(scene, rect, 28);
  log->LogEntryFontSize = 24;
  log->MaxLogCount = shell::kLogHistoryLines;
}

// The broadcasting switch and the latency field, bound to `toggle` and `latency`, at `top`.
Text* BuildPoseControls(Scene& scene, float top, std::function<void()> toggle,
                        std::function<void(const std::string&)> latency) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  GameObject* button =
      shell::MakeButton(scene, "TogglePoseButton", "Disable Pose Broadcasting", {40, top, w * 0.6f - 60, 100}, 34);
  shell::BindButton(scene, button, std::move(toggle));
  GameObject* fieldObject = scene.CreateObject("LatencyField");
  auto* field = fieldObject->AddComponent<InputField>();
  field->rect = {w * 0.6f, top, w * 0.4f - 40, 100};
  field->placeholder = "Latency (ms)";
  field->fontSize = 36;
  auto* binding = scene.CreateObject("LatencyFieldBinding")->AddComponent<InputFieldBinding>();
  binding->field = Ref<InputField>(field);
  binding->handler = std::move(latency);
  return button->transform().GetChild(0)->gameObject().GetComponent<Text>();
}

// Labels for the other phones over the whole screen: above each one in view, at the edge with an
// arrow towards each one out of view.
void BuildPeerDirectionMarkers(Scene& scene, std::function<const PeerIndicators*()> indicators) {
  const auto& screen = scene.app().input().screen();
  auto* markers = scene.CreateObject("PeerDirectionMarkers")->AddComponent<PeerDirectionMarkers>();
  markers->rect = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  markers->fontSize = std::max(20, screen.width / 36);
  markers->indicators = std::move(indicators);
}

}  // namespace

GameObject* MakePhoneIndicatorTemplate(Scene& scene) {
  const arplatform::sim::PhoneGeometry g;
  GameObject* phone = scene.CreateTemplate("PeerIndicator");
  Vector3 min = g.bodyMin(), max = g.bodyMax();
  AddPart(scene, phone, "Body", PrimitiveType::Cube, (min + max) * 0.5f, max - min, Material::Lit(Color(0.12f, 0.12f, 0.14f)));
  Vector3 screen = g.screenCentre();
  AddPart(scene, phone, "Screen", PrimitiveType::Cube, screen + Vector3{0, 0, -0.0006f},
          {g.screenWidthMetres(), g.screenHeightMetres(), 0.001f}, Material::Unlit(Color(0.35f, 0.75f, 1.0f)));
  AddPart(scene, phone, "Lens", PrimitiveType::Cylinder, {0, 0, 0.001f}, {0.012f, 0.001f, 0.012f},
          Material::Lit(Color(0.02f, 0.02f, 0.02f)))
      ->transform()
      .localRotation(Quaternion::Euler(90, 0, 0));
  return phone;
}

void BuildSharedArSessionScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  SharedArPanel panel = BuildSharedArPanel(scene, "Shared AR session");
  BuildHelpText(scene, panel.top, 200);
  BuildTrackingList(scene, panel.top + 215, 210);

  auto* manager = scene.CreateObject("SharedArSessionExampleManager")->AddComponent<SharedArSessionExampleManager>();
  manager->_peerIndicatorTemplate = Ref<GameObject>(MakePhoneIndicatorTemplate(scene));
  Text* label = BuildPoseControls(scene, h - 250, [manager] { manager->TogglePoseBroadcast(); },
                                  [manager](const std::string& t) { manager->SetPoseLatency(t); });
  manager->_togglePoseText = Ref<Text>(label);
  GameObject* send = shell::MakeButton(scene, "DebugSendMessageButton", "Send Test Message", {40, h - 130, w - 80, 100}, 34);
  shell::BindButton(scene, send, [manager] { manager->DebugSendMessage(); });
  // The log keeps to the lower part of the screen, so the middle shows the room and the other phones.
  BuildOnScreenLog(scene, {40, h - 270 - 330, w - 80, 330});
  BuildPeerDirectionMarkers(scene, [m = Ref<SharedArSessionExampleManager>(manager)]() -> const PeerIndicators* {
    return m ? &m->indicators() : nullptr;
  });
  ProvideSharedArSessionNextStep(scene);
}

void BuildPeerSyncStateScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  SharedArPanel panel = BuildSharedArPanel(scene, "Peer sync state");
  BuildHelpText(scene, panel.top, 200);
  BuildTrackingList(scene, panel.top + 215, 210);

  auto* visualizer = scene.CreateObject("PeerPoseVisualizer")->AddComponent<PeerPoseVisualizer>();
  visualizer->_peerIndicatorTemplate = Ref<GameObject>(MakePhoneIndicatorTemplate(scene));
  Text* label = BuildPoseControls(scene, h - 130, [visualizer] { visualizer->TogglePoseBroadcast(); },
                                  [visualizer](const std::string& t) { visualizer->SetPoseLatency(t); });
  visualizer->_togglePoseText = Ref<Text>(label);

  // The status panel, opened and closed by its two buttons.
  const float top = h - 590;  // low on the screen, so the middle shows the room and the other phones
  GameObject* show = shell::MakeButton(scene, "ShowStatusButton", "Show Status", {40, top, w * 0.5f - 60, 90}, 34);
  GameObject* display = scene.CreateObject("SyncStatusPanel");
  auto* back = display->AddComponent<Image>();
  back->rect = {30, top + 100, w - 60, 330};
  back->color = Color(0.0f, 0.0f, 0.0f, 0.6f);
  auto text = [&](const std::string& name, float y) {
    GameObject* t = shell::MakeText(scene, name, "", {20, y, w - 100, 60}, 32);
    t->transform().SetParent(&display->transform(), false);
    return Ref<Text>(t->GetComponent<Text>());
  };
  auto* status = scene.CreateObject("SyncStatusDisplay")->AddComponent<TORV::Extensions::SyncStatusDisplay>();
  status->_localText = text("LocalText", 10);
  status->_hostText = text("HostText", 80);
  status->_syncStateText = text("SyncStateText", 150);
  status->_timeToSyncText = text("TimeToSyncText", 220);
  GameObject* hide = shell::MakeButton(scene, "HideStatusButton", "Hide Status", {w * 0.5f + 20, top, w * 0.5f - 60, 90}, 34);
  status->_showButton = Ref<Button>(show->GetComponent<Button>());
  status->_hideButton = Ref<Button>(hide->GetComponent<Button>());
  status->_display = Ref<GameObject>(display);
  BuildPeerDirectionMarkers(scene, [v = Ref<PeerPoseVisualizer>(visualizer)]() -> const PeerIndicators* {
    return v ? &v->indicators() : nullptr;
  });
  ProvidePeerSyncStateNextStep(scene);
}

}  // namespace Korvel::TORVExamples
