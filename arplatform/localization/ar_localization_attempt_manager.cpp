/*
 * Drives a localization attempt as a state machine polled from Update, with at most one current
 * request. SendRequest captures the camera poses and submits RunRequest to the task pool; a later
 * Update sees the request's `done` flag and Collect turns the result into an event, a noted
 * problem or a failure. Only the shared PendingRequest crosses threads; the other state stays on
 * the main thread. Event handlers may stop or restart the attempt, so `_underway` is checked again
 * after events. An abandoned request leaves `_pending` but stays in `_workers` until its task is
 * over.
 */
#include "arplatform/localization/ar_localization_attempt_manager.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "arplatform/ar_log.h"
#include "arplatform/localization/vps_client.h"
#include "arplatform/localization/vps_service.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/camera_image.h"
#include "engine/scene/application.h"

namespace arplatform {

using namespace localization;

// One request, shared with the task that makes it. The worker writes `result` and then
// sets `done`; the main thread reads `result` only after seeing `done`.
struct ARLocalizationAttemptManager::PendingRequest {
  std::atomic<bool> done = false;
  VpsCallResult result;
  VpsHttpCall call;
  // The session's camera pose when the request was sent; the answer is combined with this one, not
  // with the pose at the time it arrives.
  engine::Matrix4x4 cameraToSession;
  // Starts when the request is created, so time spent queued in the pool counts towards the
  // request time limit.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int number = 0;
};

namespace {

constexpr int kPictureWidth = 360, kPictureHeight = 640;  // the phone held upright

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

// Fills the public field on first use when it is unset. The result is null when the scene has no
// such component, so callers check it.
ARLocalizationEventManager* ARLocalizationAttemptManager::Events() {
  if (!localizationEventManager) localizationEventManager = engine::Ref<ARLocalizationEventManager>(
                                     app().FindObjectOfType<ARLocalizationEventManager>());
  return localizationEventManager.get();
}

void ARLocalizationAttemptManager::Trace(const std::string& message) {
  app().Service<ARLog>().Write(ARLog::kLocalization, message);
}

void ARLocalizationAttemptManager::OnEnable() { _follower.Start(app()); }

void ARLocalizationAttemptManager::OnDisable() {
  // Clearing the attempt first means that no result of the requests joined next can raise an
  // event.
  StopLocalization();
  JoinWorkers(true);
  _follower.Stop();
}

void ARLocalizationAttemptManager::OnDestroy() { JoinWorkers(true); }

void ARLocalizationAttemptManager::JoinWorkers(bool all) {
  std::vector<Worker>& workers = _workers;
  // Cancelling every call before waiting for any lets the requests wind down together, so the
  // waits do not add up.
  for (auto& w : workers)
    if (all) w.request->call.Cancel();
  std::erase_if(workers, [all](Worker& w) {
    if (!all && !w.request->done.load(std::memory_order_acquire)) return false;
    // Cancel succeeds for a task that has not started; otherwise the wait covers it, including the
    // short stretch between setting `done` and the task's return.
    if (!w.task.Cancel()) w.task.Wait();
    return true;
  });
}

void ARLocalizationAttemptManager::StartLocalization() {
  if (_underway) StopLocalization();
  // Checked before the attempt is marked underway, because without an event manager even a failure
  // could not be reported.
  if (Events() == nullptr) {
    app().log().Error("ARLocalizationAttemptManager: no localization event manager to report to");
    return;
  }
  _underway = true;
  _localized = false;
  _requests = 0;
  _lastProblem = LocalizationProblem{};
  // Forgetting the traced words lets a new attempt log a problem again even if the previous
  // attempt ended with the same one.
  _tracedProblem = std::string();
  double now = app().time().time();
  _startTime = now;
  _nextUpdate = now;
  _nextRequest = now;
  if (Blank(mapIdentifier))
    return Fail(LocalizationFailureReason::InvalidSettings, "the map identifier is empty or only white space");
  // Written as a negated comparison so that NaN is rejected too; the finite check rules out
  // infinity.
  if (!(localizationTimeout > 0.0f) || !std::isfinite(localizationTimeout) || !(requestTimeLimit > 0.0f) ||
      !std::isfinite(requestTimeLimit))
    return Fail(LocalizationFailureReason::InvalidSettings,
                fmt::format("the timeout ({}) and the request time limit ({}) must be positive seconds",
                            localizationTimeout, requestTimeLimit));
  if (!serviceEndpoint.empty()) {
    VpsEndpoint endpoint;
    std::string error;
    if (!ParseVpsEndpoint(serviceEndpoint, endpoint, error))
      return Fail(LocalizationFailureReason::InvalidEndpoint, error);
    _endpoint = endpoint.Text();
  } else {
    _endpoint = std::string();
  }
  Trace(fmt::format("attempt started: map {}, {}, timeout {} s, request time limit {} s", mapIdentifier,
                    _endpoint.empty() ? std::string("embedded service") : "service " + _endpoint,
                    localizationTimeout, requestTimeLimit));
  // Sends the first request without waiting for a frame. Updated or failed events can therefore be
  // raised before StartLocalization returns, so listeners must be attached beforehand.
  Update();
}

void ARLocalizationAttemptManager::StopLocalization() {
  // The request remains in `_workers`; with `_pending` cleared, its result is never read, even if
  // it completes.
  if (_pending) _pending->call.Cancel();
  _pending = nullptr;
  if (_underway) Trace("attempt stopped");
  _underway = false;
}

void ARLocalizationAttemptManager::Note(LocalizationProblem problem) {
  std::string words = problem.Describe();
  if (words != static_cast<const std::string&>(_tracedProblem))
    Trace(fmt::format("not localized yet: request {}: {}", problem.request, words));
  _tracedProblem = std::move(words);
  _lastProblem = std::move(problem);
}

void ARLocalizationAttemptManager::Fail(LocalizationFailureReason reason, const std::string& detail) {
  // The attempt is fully ended before the event at the bottom goes out, so a handler may call
  // StartLocalization from within it without its new state being overwritten here.
  if (_pending) _pending->call.Cancel();
  _pending = nullptr;
  _underway = false;
  // A timeout keeps the latest request's problem, which says what to change; the other reasons
  // are their own problem.
  if (reason != LocalizationFailureReason::Timeout)
    _lastProblem = LocalizationProblem::Unanswered(LocalizationProblem::Kind::Request, detail, _requests);
  app().log().Warning(
      fmt::format("Localization attempt failed: {} ({})", LocalizationFailureReasonName(reason), detail));
  if (auto* events = Events()) events->ReportFailed(reason);
}

void ARLocalizationAttemptManager::Update() {
  JoinWorkers(false);
  if (!_underway) return;
  double now = app().time().time();
  // Collecting before the timeout check lets an answer that is ready on the deadline frame still
  // count as a success.
  if (_pending) Collect();
  if (!_underway) return;
  // The timeout guards only the first success; a localized attempt goes on refining until it is
  // stopped or fails for another reason.
  if (!_localized && now - _startTime >= localizationTimeout) {
    return Fail(LocalizationFailureReason::Timeout,
                fmt::format("no localization against {} within {} s after {} requests{}", mapIdentifier,
                            localizationTimeout, static_cast<int>(_requests),
                            _lastProblem.kind == LocalizationProblem::Kind::None
                                ? std::string()
                                : "; the last: " + _lastProblem.Describe()));
  }
  if (!_localized && now >= _nextUpdate) {
    // Counted from now rather than from the planned time, so a long frame yields one report and
    // not a burst to catch up.
    _nextUpdate = now + 0.25;
    if (auto* events = Events()) events->ReportUpdated();
    if (!_underway) return;
  }
  // Intervals run from one sending to the next. If an answer took longer than the interval, the
  // next request leaves in the same Update that collected it.
  if (!_pending && now >= _nextRequest) SendRequest(now);
}

void ARLocalizationAttemptManager::SendRequest(double now) {
  ARSession* session = _follower.session();
  const ARFrame* frame = session ? session->currentFrame() : nullptr;
  if (frame == nullptr || session->state() != ARSessionState::Running) {
    // While the session stays down the problem is noted once, though the check repeats at each
    // interval; no request number is used up.
    if (_lastProblem.kind != LocalizationProblem::Kind::NoCamera)
      Note(LocalizationProblem::Unanswered(LocalizationProblem::Kind::NoCamera, "the AR session does not run",
                                           _requests));
    _nextRequest = now + requestIntervalSeconds;
    return;
  }
  auto& device = session->device();
  auto pending = std::make_shared<PendingRequest>();
  // Must be read in the same call as the device's cameraToWorld() below: both describe the one
  // moment the picture shows.
  pending->cameraToSession = frame->camera().transform();
  pending->number = ++_requests;
  _pending = pending;
  _nextRequest = now + (_localized ? refineIntervalSeconds : requestIntervalSeconds);
  // Plain copies for the worker: a Transient copies as empty.
  std::string endpoint = _endpoint;
  std::vector<Worker>& workers = _workers;
  engine::TaskPool& tasks = app().tasks();
  // The task owns copies and shared pointers and captures no `this`, so a request keeps its world
  // and result alive after being abandoned.
  auto task = tasks.Submit([pending, world = device.sharedWorld(), cameraToWorld = device.cameraToWorld(),
                            fov = device.camera().longSideFovDegrees, map = std::string(mapIdentifier),
                            endpoint = std::move(endpoint), limit = static_cast<double>(requestTimeLimit), &tasks] {
    RunRequest(pending, world, cameraToWorld, fov, map, endpoint, limit, tasks);
  });
  workers.push_back({std::move(task), pending});
}

void ARLocalizationAttemptManager::Collect() {
  // This copy keeps the result alive after `_pending` is cleared, also while an event handler
  // starts another attempt.
  std::shared_ptr<PendingRequest> pending = _pending;
  // Acquire pairs with the worker's release store, making everything written to `result` visible
  // here.
  if (!pending->done.load(std::memory_order_acquire)) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pending->started).count();
    if (seconds <= requestTimeLimit) return;
    // Only this request is given up; the attempt continues and may send another in the same
    // Update.
    pending->call.Cancel();
    _pending = nullptr;
    _lastProblem = LocalizationProblem::Unanswered(
        LocalizationProblem::Kind::Request,
        fmt::format("request {} took longer than the request time limit of {} s", pending->number, requestTimeLimit),
        pending->number);
    app().log().Warning("Localization request abandoned: " + _lastProblem.message);
    return;
  }
  _pending = nullptr;
  const VpsCallResult& r = pending->result;
  using Kind = VpsCallResult::Kind;
  switch (r.kind) {
    case Kind::Answered: {
      const LocalizeResponse& answer = r.response;
      if (!answer.localized) {
        Note(LocalizationProblem::FromAnswer(answer, pending->number));
        return;
      }
      engine::Matrix4x4 cameraToMap = engine::Matrix4x4::TRS(answer.position, answer.rotation, engine::Vector3::one());
      // Map to session is camera-to-session times map-to-camera. Without rotation, a camera at x =
      // 1 in the session and x = 3 in the map puts the map's origin at x = 1 - 3 = -2 in the
      // session.
      CoordinateSpace space{{answer.mapIdentifier}, pending->cameraToSession * cameraToMap.inverse()};
      // Set before the event, and kept when a later refinement does not localize. It ends the
      // updated reports and the timeout, and slows requests to the refining interval.
      _localized = true;
      _lastProblem = LocalizationProblem{};
      Trace(fmt::format("localized against {} (request {}, confidence {:.2f}, {} inliers)", answer.mapIdentifier,
                        pending->number, answer.confidence, answer.inliers));
      if (auto* events = Events()) events->ReportSucceeded(space, answer.confidence);
      return;
    }
    // A refusal ends the attempt even after it has localized, unlike the connection problems
    // below, which leave it running to try again.
    case Kind::Refused:
      return Fail(r.refusal == VpsErrorCode::MapNotFound ? LocalizationFailureReason::MapNotFound
                                                         : LocalizationFailureReason::ServiceError,
                  r.error);
    case Kind::BadReply: return Fail(LocalizationFailureReason::ServiceError, r.error);
    case Kind::Unreachable:
    case Kind::TimedOut:
      _lastProblem = LocalizationProblem::Unanswered(LocalizationProblem::Kind::Request,
                                                     fmt::format("request {}: {}", pending->number, r.error),
                                                     pending->number);
      app().log().Warning("Localization request failed: " + _lastProblem.message);
      return;
    case Kind::Cancelled: return;
  }
}

void ARLocalizationAttemptManager::RunRequest(const std::shared_ptr<PendingRequest>& pending,
                                              std::shared_ptr<const sim::World> world, engine::Matrix4x4 cameraToWorld,
                                              float verticalFovDegrees, std::string mapIdentifier,
                                              std::string endpointText, double timeLimitSeconds,
                                              engine::TaskPool& tasks) {
  try {
    LocalizeRequest request;
    request.mapIdentifier = mapIdentifier;
    // The angle passed in is the device's long-side field of view, which is the vertical one here
    // because the picture is taller than wide.
    request.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(verticalFovDegrees, kPictureWidth, kPictureHeight);
    vision::CameraImage image;
    vision::RenderCameraImage(*world, cameraToWorld, request.intrinsics, image, false, 30.0f, tasks);
    request.features = vision::ExtractFeatures(image.gray.data(), kPictureWidth, kPictureHeight);
    std::string body = EncodeLocalizeRequest(request);
    if (endpointText.empty()) {
      // The embedded service: the same request handling as `torv vps`, with the session's
      // environment's map of that identifier (built once per process).
      VpsService service;
      // Without a map of that identifier the service is asked all the same, and its reply decides
      // the outcome.
      if (auto map = MapOfPlace(world, mapIdentifier, {}, tasks)) service.AddMap(map);
      VpsReply reply = service.Handle("POST", "/v1/localize", body);
      pending->result = ReadVpsReply(reply.status, reply.body);
    } else {
      VpsEndpoint endpoint;
      std::string error;
      ParseVpsEndpoint(endpointText, endpoint, error);
      // The call lives in the shared request so that the main thread can cancel it while this
      // thread is inside Localize.
      pending->result = pending->call.Localize(endpoint, body, timeLimitSeconds);
    }
  } catch (const std::exception& e) {
    pending->result.kind = VpsCallResult::Kind::BadReply;
    pending->result.error = std::string("the request could not be made: ") + e.what();
  }
  // Must stay the last write and run on both the normal and the caught path: once it is seen, the
  // main thread reads `result` without a lock.
  pending->done.store(true, std::memory_order_release);
}

}  // namespace arplatform
