/*
 * Turns localization outcomes into events and remembers the latest map identifier and failure
 * reason. Real attempts and the simulated successes and failures go through the same Report
 * methods, so listeners get both in the same way. The remembered state is written before the event
 * is invoked, so a handler that reads it sees the new outcome.
 */
#include "arplatform/localization/ar_localization_event_manager.h"

#include "arplatform/ar_log.h"
#include "engine/scene/application.h"

namespace arplatform {

const char* LocalizationFailureReasonName(LocalizationFailureReason reason) {
  switch (reason) {
    case LocalizationFailureReason::None: return "None";
    case LocalizationFailureReason::Unknown: return "Unknown";
    case LocalizationFailureReason::Timeout: return "Timeout";
    case LocalizationFailureReason::InvalidEndpoint: return "InvalidEndpoint";
    case LocalizationFailureReason::InvalidSettings: return "InvalidSettings";
    case LocalizationFailureReason::MapNotFound: return "MapNotFound";
    case LocalizationFailureReason::ServiceError: return "ServiceError";
    case LocalizationFailureReason::NoSession: return "NoSession";
  }
  // Reached only by a value outside the enumerators listed; leaving out a default case lets
  // compilers warn when a new one is not handled.
  return "Unknown";
}

bool ARLocalizationEventManager::SimulateLocalizationSuccess(const std::string& identifier,
                                                             const engine::Matrix4x4& transform, float confidence) {
  // An empty text also finds no such character, so it is refused here too, with no event raised
  // and the remembered state unchanged.
  if (identifier.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    app().log().Warning("ARLocalizationEventManager: a localization needs a map identifier; \"" + identifier +
                        "\" is empty or only white space");
    return false;
  }
  ReportSucceeded({{identifier}, transform}, confidence);
  return true;
}

void ARLocalizationEventManager::SimulateLocalizationFailure() { ReportFailed(LocalizationFailureReason::Unknown); }

void ARLocalizationEventManager::SimulateLocalizationClear() {
  _latest = std::nullopt;
  _latestFailure = LocalizationFailureReason::None;
  app().Service<ARLog>().Write(ARLog::kLocalization, "cleared");
  _cleared.Invoke(LocalizationEvent{});
}

// Carries a default event and changes no remembered state.
void ARLocalizationEventManager::ReportUpdated() { _updated.Invoke(LocalizationEvent{}); }

void ARLocalizationEventManager::ReportSucceeded(const CoordinateSpace& space, float confidence) {
  _latest = space.identifier;
  // A success wipes the reason left by an earlier failure.
  _latestFailure = LocalizationFailureReason::None;
  app().Service<ARLog>().Write(ARLog::kLocalization, "succeeded: " + space.identifier.text);
  LocalizationEvent e;
  e.coordinateSpace = space;
  e.confidence = confidence;
  _succeeded.Invoke(e);
}

void ARLocalizationEventManager::ReportFailed(LocalizationFailureReason reason) {
  app().Service<ARLog>().Write(ARLog::kLocalization,
                               std::string("failed: ") + LocalizationFailureReasonName(reason));
  // The identifier of the last success is kept, so a failure does not erase it; only
  // SimulateLocalizationClear does.
  _latestFailure = reason;
  LocalizationEvent e;
  e.failureReason = reason;
  _failed.Invoke(e);
}

}  // namespace arplatform
