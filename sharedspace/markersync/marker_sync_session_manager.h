// MarkerSyncSessionManager: the marker-sync scene's component. It owns the AR session, the
// shared-AR networking and the buttons; the host role (MarkerMappingManager) and the scanning
// role (MarkerScanningManager) are plain objects it makes when it is created.
//
// One phone taps create: it hosts a session under a fresh identifier and, once it has found a
// horizontal plane and is connected, shows a QR code naming that session while it is held within
// the tilt band. Another phone taps scan: once it has a plane it reads the code from its camera
// picture, joins the session and aligns its space to the host's. Reset goes back to the start.
#pragma once

#include <memory>

#include "arplatform/ar_session.h"
#include "arplatform/markers/barcode_display.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::MarkerSync {

class MarkerMappingManager;
class MarkerScanningManager;

class MarkerSyncSessionManager : public engine::Behaviour<MarkerSyncSessionManager> {
 public:
  MarkerSyncSessionManager();
  ~MarkerSyncSessionManager() override;

  // QR Components
  engine::Ref<arplatform::BarcodeDisplay> _barcodeDisplay;
  // UI Components
  engine::Ref<engine::GameObject> _startupUI;
  engine::Ref<engine::Button> _createButton;
  engine::Ref<engine::Button> _scanButton;
  engine::Ref<engine::Button> _resetButton;
  engine::Ref<engine::Text> _scanPlaneReminder;

  // Invoked once per frame while it has targets; the roles add theirs with Subscribe.
  engine::Event<> UpdateTick;

  const std::shared_ptr<arplatform::ARSession>& ARSession() const { return _arSession; }
  const std::shared_ptr<arplatform::SharedARNetworking>& ARNetworking() const { return _arNetworking; }
  arplatform::BarcodeDisplay* BarcodeDisplay() const { return _barcodeDisplay.get(); }
  MarkerMappingManager& mapper() const { return *_mapper; }
  MarkerScanningManager& scanner() const { return *_scanner; }

  void InitializeARSession();
  void InitializeARNetworking();
  void RunARSession();
  void ResetSessions();
  void BackToInitialization();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnAnchorsAdded(const arplatform::ARSession::AnchorList& anchors);
  void SetReminderVisible(bool visible);

  engine::Transient<std::unique_ptr<MarkerMappingManager>> _mapper;
  engine::Transient<std::unique_ptr<MarkerScanningManager>> _scanner;
  engine::Transient<std::shared_ptr<arplatform::ARSession>> _arSession;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _arNetworking;
  engine::Transient<engine::Subscription> _anchorsAdded;
  engine::SubscriptionSet _buttons;
};

}  // namespace Korvel::TORVExamples::MarkerSync
