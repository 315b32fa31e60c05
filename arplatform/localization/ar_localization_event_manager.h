// ARLocalizationEventManager: where a scene hears how the device is localized against maps. The
// localization-attempt component (ARLocalizationAttemptManager) reports through it, and for
// development without a positioning service a scene may simulate outcomes here; both raise the
// same four events on the main thread:
//   updated    an attempt is in progress (raised every quarter second of engine time meanwhile)
//   succeeded  a coordinate space (the map's identifier and the map origin's pose in session
//              space) and a confidence; the space becomes the latest localization
//   failed     no coordinate space, a failure reason
//   cleared    every localization is forgotten
//
//   auto* events = object->AddComponent<arplatform::ARLocalizationEventManager>();
//   auto sub = events->succeeded().Subscribe([](const LocalizationEvent& e) { ... });
//   events->SimulateLocalizationSuccess("manual", pose, 1.0f);
#pragma once

#include <optional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/matrix4x4.h"
#include "engine/scene/component.h"

namespace arplatform {

enum class LocalizationFailureReason {
  None,             // not a failure
  Unknown,          // a simulated failure, or a cause the platform cannot name
  Timeout,          // no localization within the attempt's timeout
  InvalidEndpoint,  // the endpoint text is not http://HOST[:PORT]
  InvalidSettings,  // an empty map identifier, or a timeout or time limit that is not positive
  MapNotFound,      // the service holds no map of that identifier
  ServiceError,     // the service refused the request or answered outside its protocol
  NoSession,        // no AR session runs, so there is no camera to localize
};
// The reason's name as spelled above ("Timeout").
const char* LocalizationFailureReasonName(LocalizationFailureReason reason);

// A localized map: its identifier (the map identifier's text) and the transform from map space to
// session space, that is the map origin's pose as the session sees it.
struct CoordinateSpaceIdentifier {
  std::string text;
  const std::string& ToString() const { return text; }
  bool operator==(const CoordinateSpaceIdentifier&) const = default;
};

struct CoordinateSpace {
  CoordinateSpaceIdentifier identifier;
  engine::Matrix4x4 transform = engine::Matrix4x4::identity();
};

struct LocalizationEvent {
  std::optional<CoordinateSpace> coordinateSpace;
  LocalizationFailureReason failureReason = LocalizationFailureReason::None;
  float confidence = 0.0f;
};

class ARLocalizationEventManager : public engine::Behaviour<ARLocalizationEventManager> {
 public:
  engine::Event<const LocalizationEvent&>& updated() { return _updated; }
  engine::Event<const LocalizationEvent&>& succeeded() { return _succeeded; }
  engine::Event<const LocalizationEvent&>& failed() { return _failed; }
  engine::Event<const LocalizationEvent&>& cleared() { return _cleared; }

  // The identifier of the latest success since the last clear, or none.
  const std::optional<CoordinateSpaceIdentifier>& latestLocalization() const { return _latest; }
  // The reason of the latest failure when it came after the latest success and clear, else None.
  LocalizationFailureReason latestFailure() const { return _latestFailure; }

  // Raises succeeded for `identifier` at `transform` with `confidence`. An identifier that is
  // empty or only white space is refused with a warning and raises nothing (returns false).
  bool SimulateLocalizationSuccess(const std::string& identifier, const engine::Matrix4x4& transform,
                                   float confidence);
  // Raises failed with an unknown reason.
  void SimulateLocalizationFailure();
  // Forgets every localization and raises cleared.
  void SimulateLocalizationClear();

  // --- reported by the localization-attempt component ---
  void ReportUpdated();
  void ReportSucceeded(const CoordinateSpace& space, float confidence);
  void ReportFailed(LocalizationFailureReason reason);

 private:
  engine::Transient<std::optional<CoordinateSpaceIdentifier>> _latest;
  engine::Transient<LocalizationFailureReason> _latestFailure = LocalizationFailureReason::None;
  engine::Event<const LocalizationEvent&> _updated, _succeeded, _failed, _cleared;
};

}  // namespace arplatform
