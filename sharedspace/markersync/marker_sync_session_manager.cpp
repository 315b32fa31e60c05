/*
 * Owns what both roles share, the AR session and the shared-AR networking, and moves the scene
 * between the start panel and a running session. A session must be created before it is run or
 * given networking: without one RunARSession warns and InitializeARNetworking returns. Button
 * clicks go to the roles, and both reset and destruction undo the roles first and the sessions
 * after.
 */
#include "sharedspace/markersync/marker_sync_session_manager.h"

#include "arplatform/ar_session_factory.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "sharedspace/markersync/marker_mapping_manager.h"
#include "sharedspace/markersync/marker_scanning_manager.h"

namespace Korvel::TORVExamples::MarkerSync {

// Defined here, where both role types are complete, because unique_ptr must see the whole type to
// delete it.
MarkerSyncSessionManager::MarkerSyncSessionManager() = default;
MarkerSyncSessionManager::~MarkerSyncSessionManager() = default;

void MarkerSyncSessionManager::Awake() {
  SetReminderVisible(false);
  _mapper = std::make_unique<MarkerMappingManager>(*this);
  _scanner = std::make_unique<MarkerScanningManager>(*this);
  // The roles exist by now, so the handlers can use them; a button reference left unset is
  // skipped.
  if (auto* b = _createButton.get()) _buttons.Add(b->onClick.Subscribe([this] { _mapper->CreateSession(); }));
  if (auto* b = _scanButton.get()) _buttons.Add(b->onClick.Subscribe([this] { _scanner->ScanToJoinSession(); }));
  if (auto* b = _resetButton.get()) _buttons.Add(b->onClick.Subscribe([this] { BackToInitialization(); }));
}

void MarkerSyncSessionManager::Update() {
  if (UpdateTick.SubscriberCount() > 0) UpdateTick.Invoke();
}

void MarkerSyncSessionManager::InitializeARSession() {
  if (auto* panel = _startupUI.get()) panel->SetActive(false);
  _arSession = app().Service<arplatform::ARSessionFactory>().Create();
}

void MarkerSyncSessionManager::InitializeARNetworking() {
  if (!_arSession) return;
  _arNetworking = app().Service<arplatform::SharedARNetworkingFactory>().Create(_arSession);
}

void MarkerSyncSessionManager::RunARSession() {
  if (!_arSession) {
    app().log().Warning("Need to create an ARSession before running it.");
    return;
  }
  arplatform::ARWorldTrackingConfiguration configuration;
  configuration.worldAlignment = arplatform::WorldAlignment::Gravity;
  configuration.isLightEstimationEnabled = true;
  configuration.isAutoFocusEnabled = true;
  configuration.planeDetection = arplatform::PlaneDetection::Horizontal;
  configuration.isSharedExperienceEnabled = true;
  _arSession->Run(configuration);
  // A one-shot subscription: the first batch of anchors, whatever their type, hides the reminder
  // and ends it.
  _anchorsAdded = _arSession->anchorsAdded().Subscribe([this](const auto& anchors) { OnAnchorsAdded(anchors); });
  SetReminderVisible(true);
}

void MarkerSyncSessionManager::OnAnchorsAdded(const arplatform::ARSession::AnchorList&) {
  _anchorsAdded.Reset();
  SetReminderVisible(false);
}

void MarkerSyncSessionManager::SetReminderVisible(bool visible) {
  if (auto* reminder = _scanPlaneReminder.get()) reminder->gameObject().SetActive(visible);
}

void MarkerSyncSessionManager::ResetSessions() {
  _anchorsAdded.Reset();
  if (_arSession) {
    _arSession->Dispose();
    _arSession = nullptr;
  }
  // The connection is reached through _arNetworking, so it is left and released before that is
  // disposed.
  if (_arNetworking) {
    if (auto networking = _arNetworking->networking()) {
      if (networking->IsConnected()) networking->Leave();
      networking->Release();
    }
    _arNetworking->Dispose();
    _arNetworking = nullptr;
  }
}

// The roles unsubscribe from the sessions first, while the sessions are still held, then the
// sessions go: so a reset leaves no handler behind and the next session sets its code up once.
void MarkerSyncSessionManager::BackToInitialization() {
  _mapper->Reset();
  _scanner->Reset();
  ResetSessions();
  SetReminderVisible(false);
  if (auto* panel = _startupUI.get()) panel->SetActive(true);
}

void MarkerSyncSessionManager::OnDestroy() {
  // Tested here because the component may be destroyed before Awake has made the roles.
  if (_mapper) _mapper->Reset();
  if (_scanner) _scanner->Reset();
  ResetSessions();
  _buttons.Clear();
}

}  // namespace Korvel::TORVExamples::MarkerSync
