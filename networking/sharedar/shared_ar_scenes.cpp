/*
 * Builds the two shared-AR sample scenes in code. Both start with the same joining panel, whose
 * returned top edge places the help text and peer rows below it; the remaining controls are
 * measured up from the bottom of the screen. Each scene then creates its own component, binds the
 * buttons and the latency field to it, and gives it the phone model to use for other peers.
 * Direction markers read that component's indicators, and a next-step provider is registered last.
 */
#include "networking/sharedar/shared_ar_scenes.h"

#include <algorithm>
#include <cmath>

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

// Centre and size are in the parent's space: passing false to SetParent keeps the local transform,
// which is then set outright. The part is returned so that a caller can still rotate it, as the
// lens needs.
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

// The layout is drawn for the window's 1080 × 1920 phone screens and scaled to the screen it runs
// on, so a smaller screen keeps every control in its place instead of under the log.
struct Units {
  float k = 1.0f;
  explicit Units(Scene& scene) {
    const auto& screen = scene.app().input().screen();
    // The smaller ratio wins so the layout fits both ways. A 720 × 1600 screen gives min(0.667,
    // 0.833) = 0.667, and a 40 unit margin becomes about 27 pixels.
    k = std::min(static_cast<float>(screen.width) / 1080.0f, static_cast<float>(screen.height) / 1920.0f);
  }
  float operator()(float v) const { return v * k; }
  // Rounds to whole sizes but never below 12, to stay readable: at k = 0.667 a 52 becomes 35,
  // while at k = 0.25 a 24 would be 6 and is raised to 12.
  int font(int size) const { return std::max(12, static_cast<int>(std::lround(size * k))); }
};

struct SharedArPanel {
  SharedArJoinPanel* joiner = nullptr;
  float top = 0;  // the first free row below the panel
};

// Title, connection status, session identifier with its generator, join and leave buttons gated
// on preloading, the preload line, the AR session (maps on) and the preload manager.
SharedArPanel BuildSharedArPanel(Scene& scene, const std::string& title) {
  // Widths come from the real screen width and margins from the scaled units, so rows still span a
  // screen whose height limits the scale.
  const float w = static_cast<float>(scene.app().input().screen().width);
  const Units u(scene);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::Horizontal);
  base.session->isSharedExperienceEnabled = true;
  auto* preload = scene.CreateObject("FeaturePreloadManager")->AddComponent<arplatform::FeaturePreloadManager>();
  // Joining waits for exactly this list, so a feature added here also delays the moment the join
  // button is enabled.
  preload->featuresToPreload = {arplatform::Feature::ContextAwareness, arplatform::Feature::Dbow};

  shell::MakeText(scene, "Title", title, {u(40), u(30), w - u(80), u(70)}, u.font(52));
  GameObject* indicator = scene.CreateObject("ConnectedIndicator");
  auto* indicatorImage = indicator->AddComponent<Image>();
  indicatorImage->rect = {u(40), u(120), u(50), u(50)};
  GameObject* statusText = shell::MakeText(scene, "ConnectedIndicatorText", "", {u(110), u(110), w - u(150), u(70)}, u.font(34));
  auto* status = scene.CreateObject("NetworkStatus")->AddComponent<NetworkStatus>();
  status->ConnectedIndicator = Ref<Image>(indicatorImage);
  status->ConnectedIndicatorText = Ref<Text>(statusText->GetComponent<Text>());

  GameObject* fieldObject = scene.CreateObject("SessionIDField");
  auto* field = fieldObject->AddComponent<SessionIDField>();
  // On a 1080 wide screen the field covers 40 to 688 and the Generate button 708 to 1040, which
  // leaves a gap of 20 and equal outer margins.
  field->rect = {u(40), u(200), w * 0.6f, u(100)};
  field->placeholder = "Session ID";
  field->fontSize = u.font(44);
  GameObject* generate = shell::MakeButton(scene, "GenerateButton", "Generate", {w * 0.6f + u(60), u(200), w * 0.4f - u(100), u(100)},
                                        u.font(40));
  auto* generator = scene.CreateObject("SessionIDGenerator")->AddComponent<SessionIDGenerator>();
  generator->generateButton = Ref<Button>(generate->GetComponent<Button>());
  generator->idField = Ref<InputField>(field);
  shell::BindButton(scene, generate, [generator] { generator->AssignRandomText(); });

  // The two halves mirror each other: at 1080 wide, Join covers 40 to 520 and Leave 560 to 1040.
  GameObject* join = shell::MakeButton(scene, "JoinButton", "Join", {u(40), u(320), w * 0.5f - u(60), u(100)}, u.font(40));
  GameObject* leave = shell::MakeButton(scene, "LeaveButton", "Leave", {w * 0.5f + u(20), u(320), w * 0.5f - u(60), u(100)}, u.font(40));
  GameObject* preloadText = shell::MakeText(scene, "PreloadText", "Preparing shared AR", {u(40), u(430), w - u(80), u(50)}, u.font(30));

  auto* joiner = scene.CreateObject("SharedArJoinPanel")->AddComponent<SharedArJoinPanel>();
  joiner->idField = Ref<SessionIDField>(field);
  joiner->joinButton = Ref<Button>(join->GetComponent<Button>());
  joiner->leaveButton = Ref<Button>(leave->GetComponent<Button>());
  joiner->preloadManager = Ref<arplatform::FeaturePreloadManager>(preload);
  joiner->arSessionManager = Ref<arplatform::ARSessionManager>(base.session);
  joiner->preloadText = Ref<Text>(preloadText->GetComponent<Text>());
  // The preload line ends at 430 + 50 = 480, and 10 more units separate it from whatever the
  // caller places next.
  return {joiner, u(490)};
}

// The help text over a backdrop, at `top`.
void BuildHelpText(Scene& scene, float top, float height) {
  // Both top and height arrive as pixels, already scaled by the caller; scaling them again here
  // would shift the block on smaller screens.
  const float w = static_cast<float>(scene.app().input().screen().width);
  const Units u(scene);
  GameObject* backdrop = scene.CreateObject("HelpBackdrop");
  auto* image = backdrop->AddComponent<Image>();
  image->rect = {u(30), top, w - u(60), height};
  image->color = Color(0.0f, 0.0f, 0.0f, 0.55f);
  GameObject* text = shell::MakeText(scene, "HelpText", "", {u(50), top + u(10), w - u(100), height - u(20)}, u.font(32));
  auto* help = scene.CreateObject("SyncStateHelpText")->AddComponent<SyncStateHelpText>();
  help->_helpText = Ref<Text>(text->GetComponent<Text>());
  help->_backdrop = Ref<Image>(image);
}

// The rows of peers' states under a vertical layout at `top`.
void BuildTrackingList(Scene& scene, float top, float height) {
  // Takes pixels as well. With rows of 60 and a spacing of 8, a height of 210 units holds three
  // rows (196); a fourth would need 264.
  const float w = static_cast<float>(scene.app().input().screen().width);
  const Units u(scene);
  GameObject* list = scene.CreateObject("PeerTrackers");
  auto* layout = list->AddComponent<VerticalLayoutGroup>();
  layout->rect = {u(30), top, w - u(60), height};
  layout->spacing = u(8);

  // The row and its two children are built as templates because the tracking list takes the row as
  // its pattern for showing peers.
  GameObject* row = scene.CreateTemplate("PeerTrackerRow");
  auto* background = row->AddComponent<Image>();
  background->rect = {0, 0, w - u(60), u(60)};
  background->color = Color(0.0f, 0.0f, 0.0f, 0.55f);
  // Keeps the row's background from catching touches, since it is there for display alone; the
  // swatch does the same.
  background->raycastTarget = false;
  GameObject* swatch = scene.CreateTemplate("Indicator");
  swatch->transform().SetParent(&row->transform(), false);
  auto* swatchImage = swatch->AddComponent<Image>();
  // An inset of 12 centres the 36 unit swatch in the 60 unit row, and the label starts at 64,
  // clear of the swatch's right edge at 48.
  swatchImage->rect = {u(12), u(12), u(36), u(36)};
  swatchImage->raycastTarget = false;
  GameObject* label = scene.CreateTemplate("IndicatorText");
  label->transform().SetParent(&row->transform(), false);
  auto* labelText = label->AddComponent<Text>();
  labelText->rect = {u(64), u(8), w - u(140), u(50)};
  labelText->fontSize = u.font(32);
  auto* tracked = row->AddComponent<SyncStateTrackedPeer>();
  tracked->_connectedIndicator = Ref<Image>(swatchImage);
  tracked->_connectedIndicatorText = Ref<Text>(labelText);

  auto* tracking = scene.CreateObject("SyncStateTrackingList")->AddComponent<SyncStateTrackingList>();
  tracking->_peerTrackers = Ref<VerticalLayoutGroup>(layout);
  tracking->_rowTemplate = Ref<GameObject>(row);
}

void BuildOnScreenLog(Scene& scene, Rect rect) {
  const Units u(scene);
  ScrollingLog* log = shell::MakeScrollingLog(scene, rect, u(28));
  log->LogEntryFontSize = u.font(24);
  log->MaxLogCount = shell::kLogHistoryLines;
}

// The broadcasting switch and the latency field, bound to `toggle` and `latency`, at `top`.
Text* BuildPoseControls(Scene& scene, float top, std::function<void()> toggle,
                        std::function<void(const std::string&)> latency) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const Units u(scene);
  // The starting caption has to agree with broadcasting being on at first, since it names what a
  // press will do. The component rewrites it on later toggles.
  GameObject* button = shell::MakeButton(scene, "TogglePoseButton", "Disable Pose Broadcasting",
                                         {u(40), top, w * 0.6f - u(60), u(100)}, u.font(34));
  shell::BindButton(scene, button, std::move(toggle));
  GameObject* fieldObject = scene.CreateObject("LatencyField");
  auto* field = fieldObject->AddComponent<InputField>();
  field->rect = {w * 0.6f, top, w * 0.4f - u(40), u(100)};
  field->placeholder = "Latency (ms)";
  field->fontSize = u.font(36);
  // Passes the field's text on unparsed, so the handler has to deal with input that is no number.
  auto* binding = scene.CreateObject("LatencyFieldBinding")->AddComponent<InputFieldBinding>();
  binding->field = Ref<InputField>(field);
  binding->handler = std::move(latency);
  // Relies on the button's caption being its first child. The caller stores this pointer in its
  // component, which changes the caption through it.
  return button->transform().GetChild(0)->gameObject().GetComponent<Text>();
}

// Labels for the other phones over the whole screen: above each one in view, at the edge with an
// arrow towards each one out of view.
void BuildPeerDirectionMarkers(Scene& scene, std::function<const PeerIndicators*()> indicators) {
  const auto& screen = scene.app().input().screen();
  auto* markers = scene.CreateObject("PeerDirectionMarkers")->AddComponent<PeerDirectionMarkers>();
  markers->rect = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  markers->fontSize = Units(scene).font(30);
  // A function rather than a pointer, so the component that owns the indicators is looked up when
  // they are wanted; it may return null.
  markers->indicators = std::move(indicators);
}

}  // namespace

// The model's origin is the camera lens, not the middle of the body, because an indicator is
// placed at the other phone's camera position. Centring the parts would show the phone beside its
// true place.
GameObject* MakePhoneIndicatorTemplate(Scene& scene) {
  const arplatform::sim::PhoneGeometry g;
  GameObject* phone = scene.CreateTemplate("PeerIndicator");
  Vector3 min = g.bodyMin(), max = g.bodyMax();
  // The corners become a centre and a size: a side running from -0.01 to 0.06 gives centre 0.025
  // and size 0.07.
  AddPart(scene, phone, "Body", PrimitiveType::Cube, (min + max) * 0.5f, max - min, Material::Lit(Color(0.12f, 0.12f, 0.14f)));
  Vector3 screen = g.screenCentre();
  // The slab is 1 mm deep and moved 0.6 mm along -z, so it spans 0.1 to 1.1 mm in front of the
  // screen centre. Sharing a plane with the body there could make the surfaces flicker.
  AddPart(scene, phone, "Screen", PrimitiveType::Cube, screen + Vector3{0, 0, -0.0006f},
          {g.screenWidthMetres(), g.screenHeightMetres(), 0.001f}, Material::Unlit(Color(0.35f, 0.75f, 1.0f)));
  // The disc is thin along y, so the quarter turn about x makes its flat side face along z, the
  // direction the camera looks.
  AddPart(scene, phone, "Lens", PrimitiveType::Cylinder, {0, 0, 0.001f}, {0.012f, 0.001f, 0.012f},
          Material::Lit(Color(0.02f, 0.02f, 0.02f)))
      ->transform()
      .localRotation(Quaternion::Euler(90, 0, 0));
  return phone;
}

// In design units on a 1080 × 1920 screen, the help text covers 490 to 690 and the peer rows 705
// to 915. The log takes 1320 to 1650, the pose controls 1670 to 1770 and the send button 1790 to
// 1890, which leaves the middle free.
void BuildSharedArSessionScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  const Units u(scene);
  SharedArPanel panel = BuildSharedArPanel(scene, "Shared AR session");
  BuildHelpText(scene, panel.top, u(200));
  BuildTrackingList(scene, panel.top + u(215), u(210));

  // Created before the controls, because their callbacks capture this raw pointer; they must not
  // be called after the component is gone.
  auto* manager = scene.CreateObject("SharedArSessionExampleManager")->AddComponent<SharedArSessionExampleManager>();
  manager->_peerIndicatorTemplate = Ref<GameObject>(MakePhoneIndicatorTemplate(scene));
  Text* label = BuildPoseControls(scene, h - u(250), [manager] { manager->TogglePoseBroadcast(); },
                                  [manager](const std::string& t) { manager->SetPoseLatency(t); });
  manager->_togglePoseText = Ref<Text>(label);
  GameObject* send = shell::MakeButton(scene, "DebugSendMessageButton", "Send Test Message",
                                       {u(40), h - u(130), w - u(80), u(100)}, u.font(34));
  shell::BindButton(scene, send, [manager] { manager->DebugSendMessage(); });
  // The log keeps to the lower part of the screen, so the middle shows the room and the other phones.
  BuildOnScreenLog(scene, {u(40), h - u(270 + 330), w - u(80), u(330)});
  // Holds a Ref and tests it on each call, so the markers get null instead of a dangling address
  // when the manager no longer exists.
  BuildPeerDirectionMarkers(scene, [m = Ref<SharedArSessionExampleManager>(manager)]() -> const PeerIndicators* {
    return m ? &m->indicators() : nullptr;
  });
  ProvideSharedArSessionNextStep(scene);
}

// Uses the same upper layout as the session scene. There is no log here, so the pose controls move
// down to 1790 and the status block takes the space above them.
void BuildPeerSyncStateScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  const Units u(scene);
  SharedArPanel panel = BuildSharedArPanel(scene, "Peer sync state");
  BuildHelpText(scene, panel.top, u(200));
  BuildTrackingList(scene, panel.top + u(215), u(210));

  auto* visualizer = scene.CreateObject("PeerPoseVisualizer")->AddComponent<PeerPoseVisualizer>();
  visualizer->_peerIndicatorTemplate = Ref<GameObject>(MakePhoneIndicatorTemplate(scene));
  Text* label = BuildPoseControls(scene, h - u(130), [visualizer] { visualizer->TogglePoseBroadcast(); },
                                  [visualizer](const std::string& t) { visualizer->SetPoseLatency(t); });
  visualizer->_togglePoseText = Ref<Text>(label);

  // The status panel, opened and closed by its two buttons.
  const float top = h - u(590);  // low on the screen, so the middle shows the room and the other phones
  GameObject* show = shell::MakeButton(scene, "ShowStatusButton", "Show Status", {u(40), top, w * 0.5f - u(60), u(90)}, u.font(34));
  GameObject* display = scene.CreateObject("SyncStatusPanel");
  auto* back = display->AddComponent<Image>();
  // At full scale the block's buttons cover 1330 to 1420 and this panel 1430 to 1760, ending 30
  // units above the pose controls. Changing its height means moving the top as well.
  back->rect = {u(30), top + u(100), w - u(60), u(330)};
  back->color = Color(0.0f, 0.0f, 0.0f, 0.6f);
  // Here y is in design units and is scaled inside, unlike the top values above. Parenting without
  // keeping the world position makes the rectangle relative to the panel, so x = 20 is an inset.
  auto text = [&](const std::string& name, float y) {
    GameObject* t = shell::MakeText(scene, name, "", {u(20), u(y), w - u(100), u(60)}, u.font(32));
    t->transform().SetParent(&display->transform(), false);
    return Ref<Text>(t->GetComponent<Text>());
  };
  auto* status = scene.CreateObject("SyncStatusDisplay")->AddComponent<TORV::Extensions::SyncStatusDisplay>();
  // Rows are 70 apart and 60 tall, so the last one ends at 220 + 60 = 280, inside the panel's 330.
  status->_localText = text("LocalText", 10);
  status->_hostText = text("HostText", 80);
  status->_syncStateText = text("SyncStateText", 150);
  status->_timeToSyncText = text("TimeToSyncText", 220);
  GameObject* hide = shell::MakeButton(scene, "HideStatusButton", "Hide Status", {w * 0.5f + u(20), top, w * 0.5f - u(60), u(90)}, u.font(34));
  status->_showButton = Ref<Button>(show->GetComponent<Button>());
  status->_hideButton = Ref<Button>(hide->GetComponent<Button>());
  // The four texts are children of this object, so showing or hiding it takes them along. The two
  // buttons stay outside it, and Show Status remains reachable while the panel is closed.
  status->_display = Ref<GameObject>(display);
  BuildPeerDirectionMarkers(scene, [v = Ref<PeerPoseVisualizer>(visualizer)]() -> const PeerIndicators* {
    return v ? &v->indicators() : nullptr;
  });
  ProvidePeerSyncStateNextStep(scene);
}

}  // namespace Korvel::TORVExamples
