/*
 * Runs the localization components on a test device and checks which events come out, how often
 * and with what contents. The fixture puts both components on one scene object and records the
 * four events, so a test poses the camera, runs a session, starts an attempt and steps frames
 * until a success or failure is recorded. Found poses are compared with one computed from the
 * map's placement and the session's own world transform. The cases go from simulated outcomes
 * through localization and its timeout to rejected settings and a service reached over HTTP on the
 * loopback address.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "arplatform/ar_test_support.h"
#include "arplatform/localization/ar_localization_attempt_manager.h"
#include "arplatform/localization/localization_test_support.h"
#include "arplatform/localization/vps_server.h"

using namespace arplatform;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

// A device in the living room with the two localization components and a record of their events.
struct LocalizationDevice : test::ARDevice {
  // The handlers capture `this` and write into the fixture's counters and lists, so a fixture must
  // stay where it was constructed: after a copy or move they would still write to the first
  // object. The map identifier set here suits most tests; one that wants another overwrites it
  // before StartLocalization.
  LocalizationDevice() {
    auto* object = app->activeScene()->CreateObject("Localization");
    events = object->AddComponent<ARLocalizationEventManager>();
    attempt = object->AddComponent<ARLocalizationAttemptManager>();
    attempt->mapIdentifier = "living_room_sofa";
    subs.push_back(events->updated().Subscribe([this](const LocalizationEvent&) { ++updates; }));
    subs.push_back(events->succeeded().Subscribe([this](const LocalizationEvent& e) { successes.push_back(e); }));
    subs.push_back(events->failed().Subscribe([this](const LocalizationEvent& e) { failures.push_back(e); }));
    subs.push_back(events->cleared().Subscribe([this](const LocalizationEvent&) { ++clears; }));
  }
  // Frames paced to the wall clock (requests take real time) until `done` or `seconds` pass.
  template <typename Done>
  void RunUntil(Done done, double seconds) {
    // Each wake-up time is counted from `start`, not from the last frame, so a slow frame shortens
    // the following sleeps and engine time catches up with the clock instead of drifting behind
    // it. `done` is tested before each frame, so no frame runs when it already holds. Running out
    // of time is not reported: the caller has to assert the outcome afterwards.
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    for (int frame = 1; !done() && std::chrono::steady_clock::now() < end; ++frame) {
      app->Frame(test::kFrame);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(frame * test::kFrame));
    }
  }
  bool Ended() const { return !successes.empty() || !failures.empty(); }
  // The sofa map's origin as the session sees it.
  Matrix4x4 TrueMapToSession(const ARSession& session) const {
    const auto& place = localization::vps_testing::SofaPlace();
    // Applied right to left: the placement takes map space to world space, then worldToSession
    // takes world to session. The camera's present pose has no part in it, so the expected value
    // stays the same while the device moves.
    return session.worldToSession() * Matrix4x4::TRS(place.position, place.rotation, Vector3::one());
  }
  bool Warned(const std::string& text) const {
    for (const auto& line : problems)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  ARLocalizationEventManager* events = nullptr;
  ARLocalizationAttemptManager* attempt = nullptr;
  std::vector<engine::Subscription> subs;
  int updates = 0, clears = 0;
  std::vector<LocalizationEvent> successes, failures;
};

// Bounds rather than equality, because the pose is estimated: an origin off by 0.04 passes, one
// off by 0.06 does not. Position and rotation are checked apart so that a failure tells which of
// them is off.
void ExpectNear(const Matrix4x4& found, const Matrix4x4& truth) {
  EXPECT_LT((found.GetPosition() - truth.GetPosition()).magnitude(), 0.05f);
  EXPECT_LT(engine::Quaternion::Angle(found.rotation(), truth.rotation()), 3.0f);
}

}  // namespace

// Runs neither a session nor a frame: simulated outcomes need no camera, and each event must have
// reached its handler by the time the Simulate call returns.
TEST(ARLocalizationEventManager, SimulatedOutcomesRaiseTheirEventsAndBlankIdentifiersAreRefused) {
  LocalizationDevice d;
  Matrix4x4 pose = Matrix4x4::TRS({1, 2, 3}, engine::Quaternion::Euler(0, 90, 0), Vector3::one());
  EXPECT_FALSE(d.events->latestLocalization());
  for (const char* blank : {"", "   ", "\t"}) EXPECT_FALSE(d.events->SimulateLocalizationSuccess(blank, pose, 1.0f));
  EXPECT_TRUE(d.successes.empty());
  EXPECT_TRUE(d.Warned("is empty or only white space"));

  ASSERT_TRUE(d.events->SimulateLocalizationSuccess("den", pose, 0.5f));
  ASSERT_EQ(d.successes.size(), 1u);
  ASSERT_TRUE(d.successes[0].coordinateSpace);
  EXPECT_EQ(d.successes[0].coordinateSpace->identifier.ToString(), "den");
  EXPECT_EQ(d.successes[0].coordinateSpace->transform, pose);
  EXPECT_EQ(d.successes[0].failureReason, LocalizationFailureReason::None);
  // 0.5 differs from the event's default confidence of 0, so a value that was never passed on
  // would show.
  EXPECT_FLOAT_EQ(d.successes[0].confidence, 0.5f);
  EXPECT_EQ(d.events->latestLocalization()->text, "den");

  d.events->SimulateLocalizationFailure();
  ASSERT_EQ(d.failures.size(), 1u);
  EXPECT_FALSE(d.failures[0].coordinateSpace);
  EXPECT_STREQ(LocalizationFailureReasonName(d.failures[0].failureReason), "Unknown");

  d.events->SimulateLocalizationClear();
  EXPECT_EQ(d.clears, 1);
  EXPECT_FALSE(d.events->latestLocalization());
}

TEST(ARLocalizationAttemptManager, LocalizesFromTheCameraPictureAndKeepsRefining) {
  LocalizationDevice d;
  // Tracking starts here, so session space differs from the environment's.
  d.Pose({0.4f, 1.3f, 0.2f}, 20, 5);
  auto session = d.RunSession();
  d.Pose({-0.3f, 1.4f, 0.9f}, 0, 10);
  d.Frames(1);
  EXPECT_FALSE(d.attempt->localizationUnderway());
  d.attempt->StartLocalization();
  EXPECT_TRUE(d.attempt->localizationUnderway());
  EXPECT_EQ(d.updates, 1);  // at once, before the first answer
  d.RunUntil([&] { return d.Ended(); }, 30.0);
  // The streamed text is evaluated only when the assertion fails, that is when `failures` has an
  // element, so indexing it here is within range.
  ASSERT_TRUE(d.failures.empty()) << LocalizationFailureReasonName(d.failures[0].failureReason);
  ASSERT_EQ(d.successes.size(), 1u);
  EXPECT_TRUE(d.attempt->localized());
  EXPECT_EQ(d.attempt->lastProblem().kind, LocalizationProblem::Kind::None);
  EXPECT_EQ(d.successes[0].coordinateSpace->identifier.text, "living_room_sofa");
  EXPECT_GT(d.successes[0].confidence, 0.3f);
  ExpectNear(d.successes[0].coordinateSpace->transform, d.TrueMapToSession(*session));
  EXPECT_EQ(d.events->latestLocalization()->text, "living_room_sofa");

  // A second view is reported as a refinement of the same map, as precise.
  d.Pose({0.6f, 1.3f, 1.0f}, -35, 15);
  // The attempt goes on after its first success without another StartLocalization. At least two
  // successes are asked for, not exactly two, since the number of refinements depends on timing.
  d.RunUntil([&] { return d.successes.size() >= 2; }, 10.0);
  ASSERT_GE(d.successes.size(), 2u);
  ExpectNear(d.successes[1].coordinateSpace->transform, d.TrueMapToSession(*session));
  d.attempt->StopLocalization();
  EXPECT_FALSE(d.attempt->localizationUnderway());
}

TEST(ARLocalizationAttemptManager, LookingAwayFailsAtTheTimeoutAfterUpdates) {
  LocalizationDevice d;
  // The same position as in the tests that succeed, but turned by 180 degrees, so the mapped place
  // is behind the camera.
  d.Pose({-0.3f, 1.4f, 0.9f}, 180, 10);
  d.RunSession();
  // The map is built beforehand, so answers come within the second however busy the machine.
  ASSERT_TRUE(localization::MapOfPlace(d.device().sharedWorld(), "living_room_sofa"));
  d.attempt->localizationTimeout = 1.0f;
  d.attempt->StartLocalization();
  d.RunUntil([&] { return d.Ended(); }, 20.0);
  ASSERT_EQ(d.failures.size(), 1u);
  EXPECT_TRUE(d.successes.empty());
  EXPECT_EQ(d.failures[0].failureReason, LocalizationFailureReason::Timeout);
  // With a timeout of 1 s, updates are due at 0, 0.25, 0.5 and 0.75 s, which makes four; one at 1
  // s may or may not come before the failure, hence a lower bound.
  EXPECT_GE(d.updates, 4);  // every quarter second of the attempt
  EXPECT_TRUE(d.Warned("Localization attempt failed: Timeout")) << (d.problems.empty() ? "" : d.problems.back());
  EXPECT_FALSE(d.attempt->localizationUnderway());
  // Why the last request did not localize stays for guidance, and the timeout's warning says it.
  const LocalizationProblem& problem = d.attempt->lastProblem();
  EXPECT_NE(problem.kind, LocalizationProblem::Kind::None);
  EXPECT_GE(problem.request, 1);
  EXPECT_TRUE(d.Warned("the last: " + problem.Describe())) << problem.Describe();
  EXPECT_EQ(d.events->latestFailure(), LocalizationFailureReason::Timeout);
}

TEST(ARLocalizationAttemptManager, BadSettingsFailAtOnceWithTheirReason) {
  struct Case {
    const char* endpoint;
    const char* map;
    float timeout;
    LocalizationFailureReason reason;
  };
  const std::vector<Case> cases = {
      {"localhost:7780", "living_room_sofa", 30, LocalizationFailureReason::InvalidEndpoint},
      {"http://host:99999", "living_room_sofa", 30, LocalizationFailureReason::InvalidEndpoint},
      {"", "  ", 30, LocalizationFailureReason::InvalidSettings},
      {"", "living_room_sofa", -1, LocalizationFailureReason::InvalidSettings},
      {"", "attic", 30, LocalizationFailureReason::MapNotFound},
  };
  for (const auto& c : cases) {
    LocalizationDevice d;
    // A session runs in every case so that NoSession cannot be the reason reported. The device is
    // new for each case, which keeps the count of failures at one.
    d.RunSession();
    d.attempt->serviceEndpoint = c.endpoint;
    d.attempt->mapIdentifier = c.map;
    d.attempt->localizationTimeout = c.timeout;
    d.attempt->StartLocalization();
    d.RunUntil([&] { return d.Ended(); }, 10.0);
    ASSERT_EQ(d.failures.size(), 1u) << c.endpoint << " " << c.map;
    EXPECT_EQ(d.failures[0].failureReason, c.reason) << c.endpoint << " " << c.map;
    EXPECT_FALSE(d.attempt->localizationUnderway());
    EXPECT_EQ(d.attempt->lastProblem().kind, LocalizationProblem::Kind::Request);
    EXPECT_FALSE(d.attempt->lastProblem().message.empty());
  }
}

TEST(ARLocalizationAttemptManager, ThroughARunningServiceAndAtItsTimeLimits) {
  auto service = std::make_shared<localization::VpsService>();
  service->AddMap(localization::vps_testing::SofaMap());
  // Port 0 lets the system choose a free port, so the real number can be read only after Start has
  // succeeded.
  localization::VpsServer server(service, {.bindAddress = "127.0.0.1", .port = 0});
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.Port());
  {
    LocalizationDevice d;
    d.Pose({-0.3f, 1.4f, 0.9f}, 0, 10);
    auto session = d.RunSession();
    d.attempt->serviceEndpoint = endpoint;
    d.attempt->StartLocalization();
    d.RunUntil([&] { return d.Ended(); }, 30.0);
    ASSERT_EQ(d.successes.size(), 1u);
    ExpectNear(d.successes[0].coordinateSpace->transform, d.TrueMapToSession(*session));
  }
  server.Stop();
  {
    // Nothing listens any more: requests fail until the timeout.
    LocalizationDevice d;
    d.Pose({-0.3f, 1.4f, 0.9f}, 0, 10);
    d.RunSession();
    // The endpoint still names the stopped server's port. A request that cannot connect does not
    // end the attempt, so the expected reason is Timeout, and the cause appears only in the
    // warning.
    d.attempt->serviceEndpoint = endpoint;
    d.attempt->localizationTimeout = 1.0f;
    d.attempt->StartLocalization();
    d.RunUntil([&] { return d.Ended(); }, 20.0);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_EQ(d.failures[0].failureReason, LocalizationFailureReason::Timeout);
    EXPECT_TRUE(d.Warned("cannot be reached"));
  }
  localization::VpsServiceSettings slowSettings;
  slowSettings.answerDelaySeconds = 0.6;
  auto slow = std::make_shared<localization::VpsService>(slowSettings);
  slow->AddMap(localization::vps_testing::SofaMap());
  localization::VpsServer late(slow, {.bindAddress = "127.0.0.1", .port = 0});
  ASSERT_TRUE(late.Start(error)) << error;
  {
    // The service answers, but after each request's time limit.
    LocalizationDevice d;
    d.Pose({-0.3f, 1.4f, 0.9f}, 0, 10);
    d.RunSession();
    d.attempt->serviceEndpoint = "http://127.0.0.1:" + std::to_string(late.Port());
    // Answers take 0.6 s, longer than the 0.2 s a request may last but well within the attempt's
    // 1.5 s. Only the limit on each request can therefore keep an answer from counting. The
    // warning checked below spells the limit as "0.2 s", so the two change together.
    d.attempt->requestTimeLimit = 0.2f;
    d.attempt->localizationTimeout = 1.5f;
    d.attempt->StartLocalization();
    d.RunUntil([&] { return d.Ended(); }, 20.0);
    ASSERT_EQ(d.failures.size(), 1u);
    EXPECT_TRUE(d.successes.empty());
    EXPECT_EQ(d.failures[0].failureReason, LocalizationFailureReason::Timeout);
    EXPECT_TRUE(d.Warned("request time limit of 0.2 s"));
  }
  late.Stop();
}
