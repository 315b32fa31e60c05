// LocalizationExampleManager: the localization sample's controls and texts. It follows the first
// AR session to initialize (showing and enabling the control buttons while it runs), mirrors the
// localization-attempt component's four settings in text fields, writes each outcome of the
// localization event manager into the status label, injects manual localizations (a pose typed
// as translation, Euler angles and confidence, reported as a success), and shows the depth
// manager's depth in a raw image while depth is wanted, with a popup until the first frame that
// carries depth. The control buttons' own actions are bound in the scene.
#pragma once

#include <memory>

#include "arplatform/ar_depth_manager.h"
#include "arplatform/ar_session.h"
#include "arplatform/localization/ar_localization_attempt_manager.h"
#include "arplatform/localization/ar_localization_event_manager.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Localization {

class LocalizationExampleManager : public engine::Behaviour<LocalizationExampleManager> {
 public:
  // Control Buttons
  engine::Ref<engine::Button> _runARButton;
  engine::Ref<engine::Button> _stopARButton;
  engine::Ref<engine::Button> _attemptLocalizationButton;
  engine::Ref<engine::Button> _stopLocalizationButton;
  // Loading Depth Popup
  engine::Ref<engine::GameObject> _depthLoadingPopup;
  // Status Bar
  engine::Ref<engine::GameObject> _statusBar;
  engine::Ref<engine::Text> _statusLabel;
  engine::Ref<engine::RawImage> _depthVisualization;
  // VPS Options
  engine::Ref<engine::InputField> _vpsServiceURLField;
  // Map Id Localization
  engine::Ref<engine::InputField> _localizationTimeoutField;
  engine::Ref<engine::Toggle> _depthToggle;
  engine::Ref<engine::InputField> _mapIdField;
  engine::Ref<engine::InputField> _requestTimeLimitField;
  // Manual Localization
  engine::Ref<engine::InputField> _txField, _tyField, _tzField;
  engine::Ref<engine::InputField> _rxField, _ryField, _rzField;
  engine::Ref<engine::InputField> _confidenceField;
  // Scene Helpers
  engine::Ref<arplatform::ARLocalizationEventManager> _localizationEventManager;
  engine::Ref<arplatform::ARLocalizationAttemptManager> _localizationAttemptManager;
  engine::Ref<arplatform::ARDepthManager> _depthManager;

  void CopyLatestMapId();
  void ApplyManualLocalization();
  void ResetLocalization();
  void FailManualLocalization();
  void HardCodedLocalization();
  void HardCodedLocalizationFail();
  void EnableDepthFeatures(bool enabled);

  void Awake() override;
  void OnDestroy() override;

  int counter() const { return _counter; }

 private:
  void ApplyControlState(bool running);
  bool DepthWanted() const;
  void BindAttemptFields();
  void OnSessionInitialized(const std::shared_ptr<arplatform::ARSession>& session);
  void OnSessionDeinitialized();
  void OnFrame(const arplatform::ARFrame& frame);
  void OnDepthUpdated();
  void OnUpdated();
  void OnSucceeded(const arplatform::LocalizationEvent& e);
  void OnFailed(const arplatform::LocalizationEvent& e);
  void OnCleared();

  engine::Transient<std::weak_ptr<arplatform::ARSession>> _session;
  engine::Transient<int> _counter = 0;
  engine::Transient<engine::TexturePtr> _disparityTexture;
  engine::SubscriptionSet _subscriptions;         // global, event manager, fields, depth
  engine::SubscriptionSet _sessionSubscriptions;  // the followed session's
  engine::Transient<engine::Subscription> _frameSubscription;
};

}  // namespace Korvel::TORVExamples::Localization
