// ARLocalizationAttemptManager: runs visual-localization attempts of the device against a map
// held by a positioning service and reports them through an ARLocalizationEventManager.
//
// An attempt (StartLocalization) sends what the camera sees, one request at a time: the device's
// camera picture is rendered, its ORB features computed and sent with the intrinsics to the
// service, which answers with the camera's pose in map space. The attempt turns that into the map
// origin's pose in session space (with the session's camera pose of the moment the picture was
// taken) and reports succeeded; it then keeps refining, once a second, and reports each further
// success. Before the first success it reports updated every quarter second of engine time and
// fails with Timeout when `localizationTimeout` seconds of engine time pass; a request that takes
// longer than `requestTimeLimit` seconds of wall time is abandoned and the next one is sent.
// A wrong endpoint text, an empty map identifier, an unknown map or a service that refuses the
// request fail the attempt at once with their reason. Why the latest request did not localize
// (the service's failed check with its numbers) is kept in lastProblem() for guidance, and
// traced to the platform's log whenever it changes.
//
// An empty endpoint uses the service embedded in this process (the same request handling as
// `torv vps`, with maps built from the session's environment on first use); an endpoint
// "http://HOST:PORT" uses a running `torv vps`. Requests run as tasks of the application's task
// pool, which the component waits for when it is disabled or destroyed (HTTP requests are
// cancelled, and requests not yet started never run; an embedded one finishes, a few seconds at
// most when it builds a map); every event is raised on the main thread, in this component's
// Update.
//
//   auto* attempt = object->AddComponent<arplatform::ARLocalizationAttemptManager>();
//   attempt->localizationEventManager = Ref<ARLocalizationEventManager>(events);
//   attempt->mapIdentifier = "living_room_sofa";
//   attempt->StartLocalization();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/localization/ar_localization_event_manager.h"
#include "arplatform/localization/localization_problem.h"
#include "arplatform/session_follower.h"
#include "engine/core/task_pool.h"
#include "engine/scene/component.h"

namespace arplatform {

namespace sim {
class World;
}

class ARLocalizationAttemptManager : public engine::Behaviour<ARLocalizationAttemptManager> {
 public:
  std::string serviceEndpoint;  // "" for the embedded service, else http://HOST[:PORT]
  std::string mapIdentifier;
  float localizationTimeout = 30.0f;  // seconds of engine time until an attempt fails
  float requestTimeLimit = 10.0f;     // seconds of wall time one request may take
  // Where outcomes are reported; unset: the first one in the scene.
  engine::Ref<ARLocalizationEventManager> localizationEventManager;
  float requestIntervalSeconds = 0.25f;  // engine time between requests before the first success
  float refineIntervalSeconds = 1.0f;    // and after it

  // Starts an attempt (ending one underway).
  void StartLocalization();
  // Ends the attempt underway, if any, without an event.
  void StopLocalization();
  bool localizationUnderway() const { return _underway; }
  // Whether the attempt underway, or the last one, has localized.
  bool localized() const { return _localized; }
  // Why the latest request of the attempt underway (or of the last one) did not localize, or why
  // the attempt failed at once; None before the first answer and once it localized.
  const LocalizationProblem& lastProblem() const { return _lastProblem; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  struct PendingRequest;
  // As a task of the pool: renders the camera picture, computes its features, asks the service.
  static void RunRequest(const std::shared_ptr<PendingRequest>& pending, std::shared_ptr<const sim::World> world,
                         engine::Matrix4x4 cameraToWorld, float verticalFovDegrees, std::string mapIdentifier,
                         std::string endpointText, double timeLimitSeconds, engine::TaskPool& tasks);
  ARLocalizationEventManager* Events();
  void Fail(LocalizationFailureReason reason, const std::string& detail);
  void SendRequest(double now);
  void Collect();
  void Trace(const std::string& message);
  // Keeps the latest request's problem and traces it when its words change.
  void Note(LocalizationProblem problem);
  // Forgets the requests that are done; with `all`, cancels the others and waits for those that
  // started, so none outlives the component.
  void JoinWorkers(bool all);

  engine::Transient<SessionFollower> _follower;
  engine::Transient<std::shared_ptr<PendingRequest>> _pending;
  struct Worker {
    engine::Task<void> task;
    std::shared_ptr<PendingRequest> request;
  };
  engine::Transient<std::vector<Worker>> _workers;  // the current request's and abandoned ones
  engine::Transient<bool> _underway = false;
  engine::Transient<bool> _localized = false;
  engine::Transient<double> _startTime = 0.0;
  engine::Transient<double> _nextUpdate = 0.0;
  engine::Transient<double> _nextRequest = 0.0;
  engine::Transient<std::string> _endpoint;  // checked at start; "" for the embedded service
  engine::Transient<LocalizationProblem> _lastProblem;
  engine::Transient<std::string> _tracedProblem;  // the last problem written to the log
  engine::Transient<int> _requests = 0;
};

}  // namespace arplatform
