/*
 * Builds the localization scene in one pass: the AR base, the depth, event and attempt components,
 * the example manager that ties them to the controls, then the status bar, popup and rows of
 * controls, and last the persistence manager and the guidance. The components come before the
 * widgets because the button handlers capture them. One event manager is shared by the attempt,
 * the example manager and the persistence manager. The layout is a running row position that the
 * cell helpers read, so rows have to be built from top to bottom.
 */
#include "sharedspace/localization/localization_scene.h"

#include "arplatform/sim/simulated_device.h"
#include "engine/render/primitive_meshes.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "sharedspace/localization/localization_example_manager.h"
#include "sharedspace/localization/localization_next_step.h"
#include "sharedspace/localization/persistence_manager.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/depth/toggle_binding.h"

using namespace engine;

namespace Korvel::TORVExamples::Localization {

namespace {

constexpr int kFont = 32;

// Sets a placeholder but no text; whoever receives the returned Ref supplies the value.
Ref<InputField> MakeField(Scene& scene, const std::string& name, const std::string& placeholder, Rect rect) {
  GameObject* o = scene.CreateObject(name);
  auto* field = o->AddComponent<InputField>();
  field->rect = rect;
  field->fontSize = kFont;
  field->placeholder = placeholder;
  return Ref<InputField>(field);
}

// A caption above a field.
void Caption(Scene& scene, const std::string& text, Rect fieldRect) {
  // The caption starts 36 above the field and is 34 high, leaving 2 between them. It fits in the
  // 40 that separate two rows, so a captioned row needs that full gap.
  shell::MakeText(scene, text + " Caption", text, {fieldRect.x, fieldRect.y - 36, fieldRect.width, 34}, 26);
}

// An empty handler leaves the button unbound. The returned Ref matters only for buttons the
// manager has to show, hide or enable; other callers drop it.
Ref<Button> MakeButton(Scene& scene, const std::string& name, const std::string& label, Rect rect,
                       std::function<void()> handler) {
  GameObject* o = shell::MakeButton(scene, name, label, rect, kFont);
  if (handler) shell::BindButton(scene, o, std::move(handler));
  return Ref<Button>(o->GetComponent<Button>());
}

// What sits at a localized map: a marker cube on a post with the map's axes (x red, y green,
// z blue), so both its position and its rotation show.
GameObject* MakeContentTemplate(Scene& scene) {
  // The root carries no scale of its own; each part is scaled separately, so the sizes below are
  // not multiplied by one another.
  GameObject* root = scene.CreateTemplate("PersistedContent");
  auto part = [&](const char* name, PrimitiveType type, Vector3 position, Vector3 scale, Color color) {
    GameObject* p = MakeTemplatePrimitive(scene, name, static_cast<int>(type), scale, color, false);
    // Parent first, then position: localPosition is meant relative to the root, whose origin is
    // the localized map's origin.
    p->transform().SetParent(&root->transform(), false);
    p->transform().localPosition(position);
  };
  // The cube's centre is at 0.25 and half its edge is 0.07, so its underside is at 0.18, clear of
  // the axes' origin.
  part("Marker", PrimitiveType::Cube, {0, 0.25f, 0}, {0.14f, 0.14f, 0.14f}, Color(1.0f, 0.8f, 0.1f));
  part("Post", PrimitiveType::Cylinder, {0, 0.09f, 0}, {0.02f, 0.09f, 0.02f}, Color(0.9f, 0.9f, 0.9f));
  // Each axis is 0.3 long and centred at 0.15, so it runs from the origin in the positive
  // direction only, which shows the sign of the axis as well as its line.
  part("AxisX", PrimitiveType::Cube, {0.15f, 0, 0}, {0.3f, 0.015f, 0.015f}, Color(0.95f, 0.2f, 0.2f));
  part("AxisY", PrimitiveType::Cube, {0, 0.15f, 0}, {0.015f, 0.3f, 0.015f}, Color(0.2f, 0.9f, 0.3f));
  part("AxisZ", PrimitiveType::Cube, {0, 0, 0.15f}, {0.015f, 0.015f, 0.3f}, Color(0.25f, 0.45f, 1.0f));
  return root;
}

}  // namespace

// The handlers made here capture plain pointers to the session, attempt and manager components, so
// these have to live as long as the buttons do.
void BuildLocalizationScene(Scene& scene) {
  // The screen size is read once, so the rectangles below do not follow a later change of size.
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  base.session->manageUsingLifecycle = false;  // the session starts with the Run AR button
  auto* depth = scene.CreateObject("ARDepthManager")->AddComponent<arplatform::ARDepthManager>();
  depth->occlusionTechnique = arplatform::OcclusionTechnique::None;
  depth->enabled(false);  // the depth toggle turns it on
  GameObject* helpers = scene.CreateObject("LocalizationHelpers");
  auto* events = helpers->AddComponent<arplatform::ARLocalizationEventManager>();
  auto* attempt = helpers->AddComponent<arplatform::ARLocalizationAttemptManager>();
  // The attempt reports to the same event manager that the example manager and persistence are
  // given below; with separate ones, an outcome would not reach them all.
  attempt->localizationEventManager = Ref<arplatform::ARLocalizationEventManager>(events);
  // The room's first mapped place: the scene asks the room it runs in, never names a place. A
  // device that has no room yet gets the default when its first session starts; until then it
  // shows no camera picture, so the room is read without giving it to the device.
  auto& device = scene.app().Service<arplatform::sim::SimulatedDevice>();
  const auto room = device.hasWorld() ? device.sharedWorld() : arplatform::sim::World::Default();
  // A reference into the room's description: the local room must outlive its use, which is why it
  // is held by name and not read in one expression.
  const auto& places = room->description().places;
  attempt->mapIdentifier = places.empty() ? "" : places.front().identifier;

  // By the end of this function every public Ref of the manager is filled. A control added to the
  // class needs its assignment here too.
  auto* manager = scene.CreateObject("LocalizationExampleManager")->AddComponent<LocalizationExampleManager>();
  manager->_localizationEventManager = Ref<arplatform::ARLocalizationEventManager>(events);
  manager->_localizationAttemptManager = Ref<arplatform::ARLocalizationAttemptManager>(attempt);
  manager->_depthManager = Ref<arplatform::ARDepthManager>(depth);

  shell::MakeText(scene, "Title", "Visual localization", {40, 40, w - 80, 70}, 52);

  // Status bar: the localization status and the depth view.
  GameObject* bar = scene.CreateObject("StatusBar");
  auto* barImage = bar->AddComponent<Image>();
  // Children of the bar are placed relative to it. On a screen 1080 wide the bar is 1020 wide: the
  // label covers 20 to 880 and the depth view 902 to 1010, so long texts do not run under the
  // picture.
  barImage->rect = {30, 120, w - 60, 210};
  barImage->color = Color(0.05f, 0.07f, 0.1f, 0.72f);
  // The bar is only a backdrop, so it takes no pointer input; the depth view is treated alike.
  barImage->raycastTarget = false;
  GameObject* status = shell::MakeText(scene, "StatusLabel", "", {20, 14, w - 220, 190}, 30);
  status->transform().SetParent(&bar->transform(), false);
  GameObject* depthView = scene.CreateObject("DepthVisualization");
  auto* raw = depthView->AddComponent<RawImage>();
  raw->rect = {w - 60 - 118, 10, 108, 190};
  raw->raycastTarget = false;
  // Off at first, since there is no depth picture to show until the toggle asks for one.
  raw->enabled(false);
  depthView->transform().SetParent(&bar->transform(), false);
  manager->_statusBar = Ref<GameObject>(bar);
  manager->_statusLabel = Ref<Text>(status->GetComponent<Text>());
  manager->_depthVisualization = Ref<RawImage>(raw);

  // The popup while depth is awaited.
  GameObject* popup = scene.CreateObject("DepthLoadingPopup");
  auto* popupImage = popup->AddComponent<Image>();
  // Inset by a fifth of the width on both sides, and starting at 380, below the status bar's end
  // at 330.
  popupImage->rect = {w * 0.2f, 380, w * 0.6f, 120};
  popupImage->color = Color(0.1f, 0.12f, 0.18f, 0.9f);
  GameObject* popupText = shell::MakeText(scene, "DepthLoadingText", "Waiting for depth...", {}, 36);
  popupText->transform().SetParent(&popup->transform(), false);
  // The text was made with an empty rectangle and takes its size from the popup, so only the
  // popup's rectangle needs changing.
  popupText->GetComponent<Text>()->fillParent = true;
  popupText->GetComponent<Text>()->alignment = TextAnchor::MiddleCenter;
  popup->SetActive(false);
  manager->_depthLoadingPopup = Ref<GameObject>(popup);

  // The controls, bottom up from the screen's foot.
  const float gap = 20, rowH = 76, col3 = (w - 80 - 2 * gap) / 3, col4 = (w - 80 - 3 * gap) / 4;
  // Reserves eight rows of 76 with 40 after each, ending 30 above the foot: a height of 1920
  // starts them at 962. Adding a row means raising the 8, or the controls run further down the
  // screen.
  float y = h - 30 - 8 * (rowH + 40);
  // Both cell helpers capture y by reference, so a cell belongs to the row current at the call. On
  // a width of 1080 three columns are 320 wide and start at 40, 380 and 720; the last ends at
  // 1040, the same margin as on the left.
  auto cell3 = [&](int c) { return Rect{40 + c * (col3 + gap), y, col3, rowH}; };
  auto cell4 = [&](int c) { return Rect{40 + c * (col4 + gap), y, col4, rowH}; };
  auto nextRow = [&] { y += rowH + 40; };

  arplatform::ARSessionManager* session = base.session;
  manager->_runARButton = MakeButton(scene, "RunARButton", "Run AR", cell3(0), [session] { session->EnableFeatures(); });
  // Shares the first cell with Run AR, so only one of the two may be shown at a time. The guidance
  // also relies on this, reading a visible Run AR button as a stopped session.
  manager->_stopARButton =
      MakeButton(scene, "StopARButton", "Stop AR", cell3(0), [session] { session->DisableFeatures(); });
  manager->_attemptLocalizationButton = MakeButton(scene, "AttemptLocalizationButton", "Localize", cell3(1),
                                                   [attempt] { attempt->StartLocalization(); });
  manager->_stopLocalizationButton = MakeButton(scene, "StopLocalizationButton", "Stop Localizing", cell3(2),
                                                [attempt] { attempt->StopLocalization(); });
  nextRow();

  Rect urlRect{40, y, w - 80, rowH};
  Caption(scene, "VPS endpoint (empty: the service in this app)", urlRect);
  manager->_vpsServiceURLField = MakeField(scene, "VpsServiceURLField", "http://HOST:PORT", urlRect);
  nextRow();

  // Spans two cells and the gap between them: 2 * 320 + 20 = 660 on a width of 1080, ending at 700
  // and leaving the third cell for Copy Latest.
  Rect mapRect{40, y, 2 * col3 + gap, rowH};
  Caption(scene, "Map identifier", mapRect);
  manager->_mapIdField = MakeField(scene, "MapIdField", "map identifier", mapRect);
  MakeButton(scene, "CopyLatestMapIdButton", "Copy Latest", cell3(2), [manager] { manager->CopyLatestMapId(); });
  nextRow();

  Caption(scene, "Timeout (s)", cell3(0));
  manager->_localizationTimeoutField = MakeField(scene, "LocalizationTimeoutField", "timeout", cell3(0));
  Caption(scene, "Request time limit (s)", cell3(1));
  manager->_requestTimeLimitField = MakeField(scene, "RequestTimeLimitField", "time limit", cell3(1));
  GameObject* toggleObject = scene.CreateObject("DepthToggle");
  auto* toggle = toggleObject->AddComponent<Toggle>();
  toggle->rect = cell3(2);
  GameObject* toggleLabel = shell::MakeText(scene, "DepthToggle Text", "Depth", {}, kFont);
  toggleLabel->transform().SetParent(&toggleObject->transform(), false);
  toggleLabel->GetComponent<Text>()->fillParent = true;
  toggleLabel->GetComponent<Text>()->alignment = TextAnchor::MiddleCenter;
  manager->_depthToggle = Ref<Toggle>(toggle);
  auto* toggleBinding = scene.CreateObject("DepthToggleBinding")->AddComponent<ToggleBinding>();
  toggleBinding->toggle = Ref<Toggle>(toggle);
  // Goes through the manager instead of enabling the depth component directly, because the popup
  // and the depth picture have to change along with it.
  toggleBinding->handler = [manager](bool on) { manager->EnableDepthFeatures(on); };
  nextRow();

  // One caption serves the translation, rotation and confidence fields, which have only
  // placeholders of their own.
  shell::MakeText(scene, "ManualCaption", "Manual localization: translation (m), rotation (degrees), confidence",
                  {40, y - 40, w - 80, 36}, 26);
  manager->_txField = MakeField(scene, "TxField", "tx", cell3(0));
  manager->_tyField = MakeField(scene, "TyField", "ty", cell3(1));
  manager->_tzField = MakeField(scene, "TzField", "tz", cell3(2));
  nextRow();
  // Rows without captions move up by 24, leaving 16 between them instead of 40. This comes after
  // nextRow and before the row's cells are taken, since the cells read y.
  y -= 24;
  manager->_rxField = MakeField(scene, "RxField", "rx", cell3(0));
  manager->_ryField = MakeField(scene, "RyField", "ry", cell3(1));
  manager->_rzField = MakeField(scene, "RzField", "rz", cell3(2));
  nextRow();
  y -= 24;
  // From here the rows have four columns, so the confidence field fits beside the three buttons
  // that act on a manual localization.
  manager->_confidenceField = MakeField(scene, "ConfidenceField", "confidence", cell4(0));
  MakeButton(scene, "ApplyManualLocalizationButton", "Apply", cell4(1), [manager] { manager->ApplyManualLocalization(); });
  MakeButton(scene, "FailManualLocalizationButton", "Fail", cell4(2), [manager] { manager->FailManualLocalization(); });
  MakeButton(scene, "ResetLocalizationButton", "Reset", cell4(3), [manager] { manager->ResetLocalization(); });
  nextRow();
  y -= 24;
  // These take no input from the fields above; the last row leaves its other two cells empty.
  MakeButton(scene, "HardCodedLocalizationButton", "Hard Coded", cell4(0), [manager] { manager->HardCodedLocalization(); });
  MakeButton(scene, "HardCodedLocalizationFailButton", "Hard Coded Fail", cell4(1),
             [manager] { manager->HardCodedLocalizationFail(); });

  // Given the shared event manager and the marker template, and no link to the example manager:
  // the two meet only through the events.
  auto* persistence = scene.CreateObject("PersistenceManager")->AddComponent<PersistenceManager>();
  persistence->_localizationEventManager = Ref<arplatform::ARLocalizationEventManager>(events);
  persistence->_persistedContentTemplate = Ref<GameObject>(MakeContentTemplate(scene));
  // Comes last, when the manager's references are set; the guidance reads the attempt, the events
  // and the Run AR button through them and gives an empty step if either of the first two is
  // absent.
  ProvideLocalizationNextStep(scene, *manager);
}

}  // namespace Korvel::TORVExamples::Localization
