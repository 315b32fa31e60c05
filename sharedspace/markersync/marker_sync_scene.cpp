/*
 * Builds the marker-sync scene in code: it lays out texts, buttons, code display and log from the
 * screen size read at the start, then creates the components and hands them Refs to those widgets.
 * The session manager receives the display, start panel, buttons and reminder, while the peer
 * status receives the manager and a label of its own. The manager has to be created before the
 * peer status and the next-step provider, because both are given it.
 */
#include "sharedspace/markersync/marker_sync_scene.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "sharedspace/common/ar_camera_object.h"
#include "shell/scrolling_log.h"
#include "shell/shell_scenes.h"
#include "sharedspace/markersync/marker_sync_next_step.h"
#include "sharedspace/markersync/marker_sync_peer_status.h"
#include "sharedspace/markersync/marker_sync_session_manager.h"

using namespace engine;

namespace Korvel::TORVExamples::MarkerSync {

void BuildMarkerSyncScene(Scene& scene) {
  Application& app = scene.app();
  const float w = static_cast<float>(app.input().screen().width);
  const float h = static_cast<float>(app.input().screen().height);
  MakeARCameraObject(scene);

  shell::MakeText(scene, "Title", "Marker sync", {40, 40, w - 80, 70}, 52);
  GameObject* reset = shell::MakeButton(scene, "ResetButton", "Reset", {w - 260, 40, 220, 90});
  GameObject* reminder =
      shell::MakeText(scene, "ScanPlaneReminder", "Move the phone slowly to find a flat surface.", {40, 130, w - 80, 60}, 36);

  GameObject* startup = scene.CreateObject("StartupUI");
  GameObject* create = shell::MakeButton(scene, "CreateButton", "Create Session", {80, h * 0.42f, w - 160, 130}, 48);
  GameObject* scan = shell::MakeButton(scene, "ScanButton", "Scan To Join", {80, h * 0.42f + 170, w - 160, 130}, 48);
  // Both buttons hang under StartupUI, so the one object given to the manager as _startupUI shows
  // or hides them together.
  create->transform().SetParent(&startup->transform());
  scan->transform().SetParent(&startup->transform());

  // The code fills most of the screen's width so a scanner can read it from half a metre.
  const float side = w - 120;
  GameObject* barcode = scene.CreateObject("BarcodeDisplay");
  auto* display = barcode->AddComponent<arplatform::BarcodeDisplay>();
  // Centres the square vertically. On a 1080 x 2340 screen side is 960 and the top is 0.5 * (2340
  // - 960) = 690.
  display->rect = {60, 0.5f * (h - side), side, side};

  // The log starts 20 below the square and stops 30 above the bottom edge: at 1080 x 2340 that is
  // top 1670 and height 640.
  const float logTop = 0.5f * (h + side) + 20;
  auto* log = shell::MakeScrollingLog(scene, {40, logTop, w - 80, h - logTop - 30}, 26);
  log->LogEntryFontSize = 24;
  log->MaxLogCount = shell::kLogHistoryLines;

  auto* manager = scene.CreateObject("MarkerSyncSessionManager")->AddComponent<MarkerSyncSessionManager>();
  manager->_barcodeDisplay = Ref<arplatform::BarcodeDisplay>(display);
  manager->_startupUI = Ref<GameObject>(startup);
  manager->_createButton = Ref<Button>(create->GetComponent<Button>());
  manager->_scanButton = Ref<Button>(scan->GetComponent<Button>());
  manager->_resetButton = Ref<Button>(reset->GetComponent<Button>());
  manager->_scanPlaneReminder = Ref<Text>(reminder->GetComponent<Text>());

  // On the host, the phones that joined by its code, between the reminder and the code.
  GameObject* joined = shell::MakeText(scene, "PeerJoinedText", "", {40, 200, w - 80, 60}, 36);
  auto* peers = scene.CreateObject("MarkerSyncPeerStatus")->AddComponent<MarkerSyncPeerStatus>();
  peers->manager = Ref<MarkerSyncSessionManager>(manager);
  peers->text = Ref<Text>(joined->GetComponent<Text>());
  ProvideMarkerSyncNextStep(scene, manager);
}

}  // namespace Korvel::TORVExamples::MarkerSync
