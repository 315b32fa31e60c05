/*
 * Connects the localization sample's controls with the AR session, the localization components and
 * the depth manager. Awake puts the controls in the stopped state and subscribes to everything;
 * after that the panel is driven by events. One session is followed at a time through a weak
 * pointer, and its own subscriptions are kept apart so they can end with it. Manual actions go to
 * the same event manager whose results the status label shows. Scene references may be unset, so
 * most uses are guarded.
 */
#include "sharedspace/localization/localization_example_manager.h"

#include <charconv>
#include <cmath>

#include "arplatform/ar_log.h"
#include "arplatform/ar_session_factory.h"
#include "engine/core/format.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

using namespace engine;
using arplatform::LocalizationEvent;

namespace Korvel::TORVExamples::Localization {

namespace {

// An invariant-culture single-precision number: optional blanks around it, an optional sign, digits
// with an optional point and exponent. Anything else (and a non-finite result) does not parse.
bool ParseSingle(const std::string& text, float& value) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  // Empty or blank text fails here, before the first character is read.
  if (begin == std::string::npos) return false;
  size_t end = text.find_last_not_of(" \t\r\n") + 1;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  // std::from_chars does not accept a leading plus, so it is skipped by hand. A lone "+" leaves
  // nothing and fails on the next line.
  if (*first == '+') ++first;
  // from_chars would also read words such as "inf" and "nan"; requiring a minus, a point or a
  // digit first keeps them out. "-inf" gets past this test and is stopped by isfinite.
  if (first == last || (*first != '-' && *first != '.' && (*first < '0' || *first > '9'))) return false;
  float parsed = 0.0f;
  auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  // Parsing must use up the whole text: "1,5" stops at the comma and is rejected, and "1e50" is
  // out of range for a float. On failure the caller's value stays untouched.
  if (ec != std::errc() || ptr != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// A manual field's number: 0 for an unset field, empty text or text that does not parse.
float ManualNumber(const Ref<InputField>& field, float fallback = 0.0f) {
  if (!field || field->text().empty()) return fallback;
  float value = 0.0f;
  // The fallback covers only an unset or empty field. With a fallback of 1, as for the confidence,
  // empty text gives 1 but "abc" gives 0.
  return ParseSingle(field->text(), value) ? value : 0.0f;
}

}  // namespace

void LocalizationExampleManager::Awake() {
  app().Service<arplatform::ARLog>().EnableAllLogFeatures();
  // The stopped state is applied before subscribing, so it cannot overwrite what a reported
  // session sets.
  ApplyControlState(false);
  _subscriptions.Add(app().Service<arplatform::ARSessionFactory>().sessionInitialized().Subscribe(
      [this](const std::shared_ptr<arplatform::ARSession>& session) { OnSessionInitialized(session); }));
  if (_localizationEventManager) {
    auto* events = _localizationEventManager.get();
    _subscriptions.Add(events->updated().Subscribe([this](const LocalizationEvent&) { OnUpdated(); }));
    _subscriptions.Add(events->succeeded().Subscribe([this](const LocalizationEvent& e) { OnSucceeded(e); }));
    _subscriptions.Add(events->failed().Subscribe([this](const LocalizationEvent& e) { OnFailed(e); }));
    _subscriptions.Add(events->cleared().Subscribe([this](const LocalizationEvent&) { OnCleared(); }));
  } else {
    app().log().Error("LocalizationExampleManager needs a localization event manager");
  }
  if (_localizationAttemptManager) {
    BindAttemptFields();
  } else {
    app().log().Error("LocalizationExampleManager needs a localization attempt manager");
  }
  if (!_depthManager) {
    app().log().Error("LocalizationExampleManager needs a depth manager");
    // A missing depth manager ends Awake here, so setup that does not depend on depth belongs
    // above this point.
    return;
  }
  _subscriptions.Add(
      _depthManager->depthBufferUpdated().Subscribe([this](const arplatform::DepthBuffer&) { OnDepthUpdated(); }));
}

void LocalizationExampleManager::BindAttemptFields() {
  // Each field first shows the component's value, and only then edits it.
  Ref<arplatform::ARLocalizationAttemptManager> attempt = _localizationAttemptManager;
  auto bind = [this](const Ref<InputField>& field, const std::string& value,
                     std::function<void(const std::string&)> onChange) {
    // An unset field is skipped, and its setting keeps the component's value.
    if (!field) return;
    field->text(value);
    _subscriptions.Add(field->onValueChanged.Subscribe(std::move(onChange)));
  };
  // The handlers hold their own copy of the reference and test it at each edit, so text typed
  // after the component is gone is ignored.
  bind(_vpsServiceURLField, attempt->serviceEndpoint, [attempt](const std::string& text) {
    if (attempt) attempt->serviceEndpoint = text;
  });
  bind(_localizationTimeoutField, fmtx::General(attempt->localizationTimeout), [attempt](const std::string& text) {
    float value;
    // Half-typed input such as "-" or "1e" does not parse, so the last valid timeout stays in
    // force while the user types.
    if (attempt && !text.empty() && ParseSingle(text, value)) attempt->localizationTimeout = value;
  });
  bind(_mapIdField, attempt->mapIdentifier, [attempt](const std::string& text) {
    if (attempt) attempt->mapIdentifier = text;
  });
  bind(_requestTimeLimitField, fmtx::General(attempt->requestTimeLimit), [attempt](const std::string& text) {
    float value;
    if (attempt && !text.empty() && ParseSingle(text, value)) attempt->requestTimeLimit = value;
  });
}

void LocalizationExampleManager::OnDestroy() {
  // The handlers capture this object, so they must not outlast it.
  _subscriptions.Clear();
  _sessionSubscriptions.Clear();
  _frameSubscription.Reset();
  _disparityTexture = TexturePtr();
}

bool LocalizationExampleManager::DepthWanted() const { return _depthManager && _depthToggle && _depthToggle->isOn(); }

// Sets all controls for one state; it is reached from initialization, run, pause and
// deinitialization. Run and Stop swap visibility, while the localization buttons stay visible and
// are only disabled.
void LocalizationExampleManager::ApplyControlState(bool running) {
  if (_statusBar) _statusBar->SetActive(running);
  // This can hide the popup but does not show it. While depth is wanted and the session runs, the
  // popup is left alone, so OnSessionInitialized can open it before calling this.
  if (_depthLoadingPopup && !(DepthWanted() && running)) _depthLoadingPopup->SetActive(false);
  if (_runARButton) _runARButton->gameObject().SetActive(!running);
  if (_stopARButton) _stopARButton->gameObject().SetActive(running);
  if (_attemptLocalizationButton) _attemptLocalizationButton->interactable = running;
  if (_stopLocalizationButton) _stopLocalizationButton->interactable = running;
}

void LocalizationExampleManager::OnSessionInitialized(const std::shared_ptr<arplatform::ARSession>& session) {
  // A second session is ignored while the followed one is alive. The pointer expires when that
  // session is destroyed or is reset in OnSessionDeinitialized.
  if (!_session.expired()) return;
  // The weak pointer keeps this panel from prolonging the session's life.
  _session = session;
  arplatform::ARSession* s = session.get();
  _sessionSubscriptions.Add(s->deinitialized().Subscribe([this](arplatform::ARSession&) { OnSessionDeinitialized(); }));
  _sessionSubscriptions.Add(s->paused().Subscribe([this](arplatform::ARSession&) { ApplyControlState(false); }));
  app().log().Info("Session was initialized: " + s->stageIdentifier().ToString());
  if (DepthWanted() && _depthLoadingPopup) {
    // Kept outside the session's set so that OnFrame can end it alone while pause and run are
    // still followed.
    _frameSubscription = s->frameUpdated().Subscribe([this](const arplatform::ARFrame& frame) { OnFrame(frame); });
    _depthLoadingPopup->SetActive(true);
  }
  ApplyControlState(true);
  // Told at once when the session already runs.
  _sessionSubscriptions.Add(s->ran().Subscribe([this](arplatform::ARSession&) { ApplyControlState(true); }));
}

void LocalizationExampleManager::OnFrame(const arplatform::ARFrame& frame) {
  // Frames without depth are passed over, and the popup stays up until one carries it.
  if (!_depthLoadingPopup || !frame.hasDepth()) return;
  _depthLoadingPopup->SetActive(false);
  // The job is done after the first depth frame, so the handler ends its own subscription.
  _frameSubscription.Reset();
}

void LocalizationExampleManager::OnSessionDeinitialized() {
  // The session may already be gone as an object; then only the log line is left out and the
  // cleanup still runs.
  if (auto session = _session.lock()) {
    app().log().Info("Session was deinitialized: " + session->stageIdentifier().ToString());
  }
  _sessionSubscriptions.Clear();
  _frameSubscription.Reset();
  // This makes expired() true, which lets the next initialized session be followed.
  _session = std::weak_ptr<arplatform::ARSession>();
  ApplyControlState(false);
}

void LocalizationExampleManager::OnDepthUpdated() {
  // The copy is skipped while its result would not be visible.
  if (!_depthVisualization || !_depthVisualization->isActiveAndEnabled()) return;
  TexturePtr& texture = _disparityTexture;
  // The member texture is passed in on every update so it can be reused, and it is assigned to the
  // view again afterwards in case the call replaced it.
  _depthManager->CopyToAlignedTextureRFloat(texture, app().input().screen().orientation);
  _depthVisualization->texture = texture;
}

void LocalizationExampleManager::OnUpdated() {
  if (!_statusLabel) return;
  // The counter runs 0, 1, 2, 3 and back to 0, giving none to three dots. It is not reset between
  // attempts, so a new attempt continues where the last one stopped.
  _statusLabel->text = "Localization attempt underway" + std::string(static_cast<size_t>(static_cast<int>(_counter)), '.');
  _counter = (_counter + 1) % 4;
}

void LocalizationExampleManager::OnSucceeded(const LocalizationEvent& e) {
  if (!_statusLabel) return;
  Vector3 offset, angles;
  std::string guid;
  // Without a coordinate space the guid stays empty, but the confidence is still reported.
  if (e.coordinateSpace) {
    offset = e.coordinateSpace->transform.GetPosition();
    angles = e.coordinateSpace->transform.rotation().eulerAngles();
    // Brings each angle into the range from 0 up to but not including 360. fmod keeps the sign, so
    // 725 becomes 5 and -90 stays -90 until 360 is added, giving 270.
    for (float* a : {&angles.x, &angles.y, &angles.z}) {
      *a = std::fmod(*a, 360.0f);
      if (*a < 0.0f) *a += 360.0f;
      // A tiny negative angle such as -0.000001 rounds to exactly 360 when 360 is added in single
      // precision; it is shown as 0.
      if (*a >= 360.0f) *a = 0.0f;
    }
    guid = e.coordinateSpace->identifier.ToString();
  }
  _statusLabel->text = "Localization Updated\noffset: " + fmtx::ToString(offset) + ", angles: " +
                       fmtx::ToString(angles) + "\nconfidence: " + fmtx::General(e.confidence) + "\nguid: " + guid;
}

void LocalizationExampleManager::OnFailed(const LocalizationEvent& e) {
  if (!_statusLabel) return;
  _statusLabel->text =
      std::string("Localization Failed\nreason: ") + arplatform::LocalizationFailureReasonName(e.failureReason);
}

void LocalizationExampleManager::OnCleared() {
  if (_statusLabel) _statusLabel->text = "Localization Cleared";
}

void LocalizationExampleManager::ApplyManualLocalization() {
  if (!_localizationEventManager) {
    app().log().Warning("ApplyManualLocalization without a localization event manager!");
    return;
  }
  // Fields left empty count as 0, so typing only ry = 90 gives a pure rotation at the origin.
  float tx = ManualNumber(_txField), ty = ManualNumber(_tyField), tz = ManualNumber(_tzField);
  float rx = ManualNumber(_rxField), ry = ManualNumber(_ryField), rz = ManualNumber(_rzField);
  Matrix4x4 transform = Matrix4x4::TRS({tx, ty, tz}, Quaternion::Euler(rx, ry, rz), Vector3::one());
  // An empty confidence means full confidence, 1. The typed number is passed on without a range
  // check.
  float confidence = ManualNumber(_confidenceField, 1.0f);
  // The map field doubles as the identifier of the simulated result, with "manual" standing in
  // when it is empty.
  std::string id = _mapIdField && !_mapIdField->text().empty() ? _mapIdField->text() : std::string("manual");
  using fmtx::General;
  app().log().Info("Apply Manual Localization (id=" + id + ", tx=" + General(tx) + ", ty=" + General(ty) +
                   ", tz=" + General(tz) + ", rx=" + General(rx) + ", ry=" + General(ry) + ", rz=" + General(rz) +
                   ", c=" + General(confidence) + ")");
  _localizationEventManager->SimulateLocalizationSuccess(id, transform, confidence);
}

void LocalizationExampleManager::ResetLocalization() {
  if (!_localizationEventManager) {
    app().log().Warning("ResetLocalization without a localization manager!");
    return;
  }
  app().log().Info("Reset Localization");
  _localizationEventManager->SimulateLocalizationClear();
}

void LocalizationExampleManager::FailManualLocalization() {
  if (!_localizationEventManager) {
    app().log().Warning("FailManualLocalization without a localization manager!");
    return;
  }
  app().log().Info("Fail Manual Localization");
  _localizationEventManager->SimulateLocalizationFailure();
}

void LocalizationExampleManager::CopyLatestMapId() {
  if (!_localizationEventManager) {
    app().log().Warning("CopyLatestMapId without a localization event manager!");
    return;
  }
  if (!_mapIdField) {
    app().log().Warning("CopyLatestMapId without a map ID field!");
    return;
  }
  const auto& latest = _localizationEventManager->latestLocalization();
  // When no localization is on record, the field is emptied and does not keep the old identifier.
  _mapIdField->text(latest ? latest->ToString() : std::string());
}

void LocalizationExampleManager::HardCodedLocalization() { app().log().Info("Hard Coded Localization"); }

void LocalizationExampleManager::HardCodedLocalizationFail() { app().log().Info("Hard Coded Localization Fail"); }

void LocalizationExampleManager::EnableDepthFeatures(bool enabled) {
  // Without a depth manager the view is not switched either, since nothing would fill it.
  if (!_depthManager) return;
  if (enabled) {
    _depthManager->EnableFeatures();
  } else {
    _depthManager->DisableFeatures();
  }
  // OnDepthUpdated tests this flag, so switching the view off also stops the texture copies.
  if (_depthVisualization) _depthVisualization->enabled(enabled);
}

}  // namespace Korvel::TORVExamples::Localization
