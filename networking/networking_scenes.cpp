/*
 * Builds the two sample scenes by creating objects, laying them out and wiring their components to
 * each other. Both builders start with BuildSessionPanel, add their own widgets and manager, put
 * the log under them, and end by registering the next-step provider with the component pointers
 * gathered on the way. Horizontal sizes follow the screen width while most vertical positions are
 * fixed numbers, so a widget that grows or moves down needs those below it moved as well.
 */
#include "networking/networking_scenes.h"

#include "networking/low_level_networking_example_manager.h"
#include "networking/networking_next_steps.h"
#include "networking/persistent_key_value_example_manager.h"
#include "networking/session_join_panel.h"
#include "networking/widgets/network_status.h"
#include "networking/widgets/player_color.h"
#include "networking/widgets/send_debug_message_helper.h"
#include "networking/widgets/session_id_field.h"
#include "shell/button_binding.h"
#include "shell/scrolling_log.h"
#include "shell/shell_scenes.h"

using namespace engine;
using namespace Korvel::TORVExamples::Helpers;

namespace Korvel::TORVExamples {

namespace {

// What the builders still need once the panel is made: both pointers go to the next-step provider,
// and the key-value scene also changes a setting of the joiner.
struct SessionPanel {
  SessionJoinPanel* joiner;
  NetworkStatus* status;
};

// Status indicator, player swatch, identifier field with its generator, join and leave buttons.
SessionPanel BuildSessionPanel(Scene& scene, const std::string& title) {
  float w = static_cast<float>(scene.app().input().screen().width);
  shell::MakeText(scene, "Title", title, {40, 30, w - 80, 70}, 52);

  GameObject* indicator = scene.CreateObject("ConnectedIndicator");
  auto* indicatorImage = indicator->AddComponent<Image>();
  indicatorImage->rect = {40, 120, 60, 60};
  // Starts empty; UntilConnected quotes this text when a connection has failed.
  GameObject* statusText = shell::MakeText(scene, "ConnectedIndicatorText", "", {120, 110, w * 0.55f, 110}, 36);
  auto* status = scene.CreateObject("NetworkStatus")->AddComponent<NetworkStatus>();
  status->ConnectedIndicator = Ref<Image>(indicatorImage);
  status->ConnectedIndicatorText = Ref<Text>(statusText->GetComponent<Text>());

  GameObject* swatch = scene.CreateObject("PlayerColorSwatch");
  auto* swatchImage = swatch->AddComponent<Image>();
  swatchImage->rect = {w - 140, 120, 100, 100};
  scene.CreateObject("PlayerColor")->AddComponent<PlayerColor>()->ColorIndicator = Ref<Image>(swatchImage);

  GameObject* fieldObject = scene.CreateObject("SessionIDField");
  auto* field = fieldObject->AddComponent<SessionIDField>();
  field->rect = {40, 250, w * 0.6f, 100};
  field->placeholder = "Session ID";
  field->fontSize = 44;
  // Field and button share one row: at a width of 1080 the field spans 40 to 688 and the button
  // 708 to 1040, which keeps the 40 margin on the right.
  GameObject* generate = shell::MakeButton(scene, "GenerateButton", "Generate", {w * 0.6f + 60, 250, w * 0.4f - 100, 100});
  auto* generator = scene.CreateObject("SessionIDGenerator")->AddComponent<SessionIDGenerator>();
  generator->generateButton = Ref<Button>(generate->GetComponent<Button>());
  generator->idField = Ref<InputField>(field);
  // The generator is captured as a raw pointer, so it has to live as long as the button can call
  // it. The send button of the low-level scene follows the same rule.
  shell::BindButton(scene, generate, [generator] { generator->AssignRandomText(); });

  GameObject* join = shell::MakeButton(scene, "JoinButton", "Join", {40, 380, w * 0.5f - 60, 110});
  GameObject* leave = shell::MakeButton(scene, "LeaveButton", "Leave", {w * 0.5f + 20, 380, w * 0.5f - 60, 110});
  // Generator, gatekeeper and join panel are all given the same field, so a generated identifier
  // and a typed one take the same way to the join.
  auto* gate = scene.CreateObject("SessionStartGatekeeper")->AddComponent<SessionStartGatekeeper>();
  gate->idField = Ref<InputField>(field);
  gate->startButton = Ref<Button>(join->GetComponent<Button>());

  auto* joiner = scene.CreateObject("SessionJoinPanel")->AddComponent<SessionJoinPanel>();
  joiner->idField = Ref<SessionIDField>(field);
  joiner->joinButton = Ref<Button>(join->GetComponent<Button>());
  joiner->leaveButton = Ref<Button>(leave->GetComponent<Button>());
  return {joiner, status};
}

// Fills the screen from `top` down to a margin of 40: a top of 660 on a height of 1920 gives a log
// 1220 high. Nothing clamps the result, so `top` has to stay below h - 40.
void BuildOnScreenLog(Scene& scene, float top) {
  float w = static_cast<float>(scene.app().input().screen().width);
  float h = static_cast<float>(scene.app().input().screen().height);
  ScrollingLog* log = shell::MakeScrollingLog(scene, {40, top, w - 80, h - top - 40}, 30);
  log->LogEntryFontSize = 26;
  log->MaxLogCount = shell::kLogHistoryLines;
}

}  // namespace

void BuildLowLevelNetworkingScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  SessionPanel panel = BuildSessionPanel(scene, "Low-level networking");
  scene.CreateObject("LowLevelNetworkingExampleManager")->AddComponent<LowLevelNetworkingExampleManager>();
  auto* sender = scene.CreateObject("SendDebugMessageHelper")->AddComponent<SendDebugMessageHelper>();
  GameObject* send = shell::MakeButton(scene, "SendDebugMessageButton", "Send Debug Message", {40, 520, w - 80, 110});
  shell::BindButton(scene, send, [sender] { sender->Send(); });
  BuildOnScreenLog(scene, 660);
  ProvideLowLevelNetworkingNextStep(scene, panel.joiner, panel.status);
}

void BuildPersistentKeyValueScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  SessionPanel panel = BuildSessionPanel(scene, "Persistent key-value store");
  panel.joiner->releaseOnDestroy = false;  // the manager leaves and releases the session
  shell::MakeText(scene, "LocalLabel", "Stored here", {40, 530, w * 0.5f - 60, 60}, 36);
  shell::MakeText(scene, "ServerLabel", "Reported by the store", {w * 0.5f + 20, 530, w * 0.5f - 60, 60}, 36);
  GameObject* local = scene.CreateObject("LocalBlob");
  auto* localImage = local->AddComponent<Image>();
  localImage->rect = {40, 600, w * 0.5f - 60, w * 0.5f - 60};
  GameObject* server = scene.CreateObject("ServerBlob");
  auto* serverImage = server->AddComponent<Image>();
  serverImage->rect = {w * 0.5f + 20, 600, w * 0.5f - 60, w * 0.5f - 60};
  // Both swatches start hidden. For the server swatch the guidance depends on it: an active one is
  // taken for a stored colour, and the step asking for a tap would be skipped.
  local->SetActive(false);
  server->SetActive(false);
  shell::MakeText(scene, "Hint", "Once connected, every new touch stores a random colour under \"Color\".",
                  {40, 650 + w * 0.5f, w - 80, 100}, 34);
  auto* manager =
      scene.CreateObject("PersistentKeyValueExampleManager")->AddComponent<PersistentKeyValueExampleManager>();
  manager->_localBlob = Ref<Image>(localImage);
  manager->_serverBlob = Ref<Image>(serverImage);
  // The swatches are w / 2 - 60 high, so what lies below them shifts with the width: at 1080 they
  // end at 1080, the hint covers 1190 to 1290 and the log starts at 1320.
  BuildOnScreenLog(scene, 780 + w * 0.5f);
  ProvidePersistentKeyValueNextStep(scene, panel.joiner, panel.status, manager);
}

}  // namespace Korvel::TORVExamples
