/*
 * Works out which instruction the side panel shows for this phone's role in marker sync. The
 * registered callback reads the session manager's current state every time it is asked and keeps
 * nothing between calls, so the advice follows the session by itself. Without an AR session it
 * explains both roles; otherwise it branches to the host's or the scanner's steps, which test
 * their conditions in order and return at the first that applies. The scanner's steps add a hint
 * computed from the two phones' poses.
 */
#include "sharedspace/markersync/marker_sync_next_step.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "arplatform/phones/phone_service.h"
#include "engine/scene/application.h"
#include "sharedspace/markersync/marker_mapping_manager.h"
#include "shell/scene_guidance.h"

using arplatform::PeerState;
using engine::Vector3;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples::MarkerSync {

namespace {

// The scanner reads the code best from about half a metre straight above it.
constexpr float kLowestAbove = 0.4f, kHighestAbove = 0.65f, kBeside = 0.06f;

// Drops the sign, because the caller's wording carries the direction: -0.62 gives "0.6 m",
// followed by "behind" or "to your left".
std::string Metres(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f m", std::fabs(value));
  return text;
}

// Used by both roles, since the host sets up its code and the scanner starts scanning only after a
// plane is found.
const char* kFindPlane = "Point the phone at the floor and move it slowly until a plane is found";

NextStep Hosting(const MarkerSyncSessionManager& manager) {
  const auto& shared = manager.ARNetworking();
  const auto& mapper = manager.mapper();
  if (!shared || !shared->networking()) return {"Starting the session…", StepTone::Wait, {}};
  const auto& networking = *shared->networking();
  if (!mapper.barcodeSetUp()) {
    if (!networking.IsConnected()) return {"Connecting to the new session…", StepTone::Wait, {}};
    return {kFindPlane, StepTone::Act, {"The code appears once this phone has found a plane"}};
  }
  std::vector<std::string> notes;
  // Starts false when nobody has joined; otherwise the loop would have nothing to object to and an
  // empty session would be reported as done. After that, a single peer that is not stable keeps
  // the step at waiting.
  bool allStable = !networking.OtherPeers().empty();
  for (const auto& peer : networking.OtherPeers()) {
    const PeerState state = shared->GetPeerState(peer);
    allStable = allStable && state == PeerState::Stable;
    notes.push_back("Joined: " + peer.ToString(6) + " (" + arplatform::ToString(state) + ")");
  }
  if (allStable)
    return {"A phone joined and shares this phone's space: both now place content in the same room coordinates",
            StepTone::Done, notes};
  if (!networking.OtherPeers().empty())
    return {"A phone joined: keep this phone flat and still while it aligns to the code", StepTone::Wait, notes};
  const auto* display = manager.BarcodeDisplay();
  if (display != nullptr && !display->isShowing())
    return {"Lay this phone flat (F) so its screen shows the code", StepTone::Act,
            {"The code shows only while the phone lies flat, screen up"}};
  return {"The code is on screen: hold the other phone over this screen (its panel says how)", StepTone::Wait,
          {"Session " + mapper.sessionIdentifier()}};
}

NextStep Scanning(engine::Application& app, const MarkerSyncSessionManager& manager) {
  const auto& shared = manager.ARNetworking();
  if (!shared || !shared->networking()) return {kFindPlane, StepTone::Act, {"Scanning for the code starts at the first plane"}};
  const auto& networking = *shared->networking();
  // These two states come before the join is complete. In the others the peer state decides what
  // to say.
  switch (networking.state()) {
    case arplatform::net::NetworkingSession::State::Initialized:
      return {"Hold this phone over the host's screen", StepTone::Act, {HostScreenHint(app)}};
    case arplatform::net::NetworkingSession::State::Joining:
      return {"Code read: joining the host's session…", StepTone::Wait, {}};
    default:
      break;
  }
  switch (shared->localPeerState()) {
    case PeerState::Stable:
      return {"Co-located: this phone shares the host's space", StepTone::Done, {}};
    case PeerState::Failed:
      return {"Sync failed: press Reset, then Scan To Join again over the host's screen", StepTone::Problem, {}};
    default:
      return {"Joined: hold still over the code while it is measured", StepTone::Wait, {HostScreenHint(app)}};
  }
}

}  // namespace

std::string HostScreenHint(engine::Application& app) {
  auto* phones = app.FindService<arplatform::sim::PhoneService>();
  if (phones == nullptr) return {};
  const engine::Matrix4x4 camera = phones->cameraToWorld();
  const Vector3 eye = camera.GetPosition();
  // The nearest other phone lying screen up (its camera looks straight down).
  float nearest = std::numeric_limits<float>::infinity();
  Vector3 screen;
  for (const auto& view : phones->OtherPhones()) {
    // A downward part of 0.9 accepts phones tilted up to about 26 degrees from lying flat.
    if (view.cameraToWorld.MultiplyVector(Vector3::forward()).y > -0.9f) continue;
    const Vector3 centre = view.cameraToWorld.MultiplyPoint3x4(view.geometry.screenCentre());
    if ((centre - eye).magnitude() < nearest) {
      nearest = (centre - eye).magnitude();
      screen = centre;
    }
  }
  // Still infinite means that no phone passed the test above, so there is no screen to point to.
  if (!std::isfinite(nearest)) return "No other phone lies flat yet: on the host, press F so its screen faces up";

  Vector3 forward = camera.MultiplyVector(Vector3::forward());
  const bool lookingDown = forward.y < -0.9f;
  // Ahead and right as the user walks: a phone looking down walks towards the top of its screen.
  Vector3 ahead = lookingDown ? camera.MultiplyVector(Vector3::up()) : forward;
  ahead.y = 0;
  // If the flattened vector nearly vanishes, as when the camera looks straight up, a fixed
  // direction is used, since a zero-length vector has no direction to normalize.
  ahead = ahead.sqrMagnitude() > 1e-6f ? ahead.normalized() : Vector3::forward();
  // A quarter turn in the floor plane: ahead (0, 0, 1) gives right (1, 0, 0).
  const Vector3 right{ahead.z, 0, -ahead.x};
  const Vector3 d = screen - eye;
  // Height is negated so that it is positive when the camera is over the screen: an eye at 1.4 and
  // a screen at 0.8 give 0.6 above.
  const float along = Vector3::Dot(d, ahead), across = Vector3::Dot(d, right), above = -d.y;

  std::string where = "The host's screen is ";
  std::vector<std::string> parts;
  // Offsets under five centimetres would print as "0.0 m", so they are left out. The height always
  // adds a part, so the list is never empty.
  if (std::fabs(along) >= 0.05f) parts.push_back(Metres(along) + (along > 0 ? " ahead" : " behind"));
  if (std::fabs(across) >= 0.05f) parts.push_back(Metres(across) + (across > 0 ? " to your right" : " to your left"));
  if (std::fabs(above) >= 0.05f)
    parts.push_back(Metres(above) + (above > 0 ? " below the camera" : " above the camera"));
  else
    parts.push_back("at the camera's height");
  // Joins the parts as "a", "a and b" or "a, b and c".
  for (size_t i = 0; i < parts.size(); ++i) where += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];

  // Sideways distance is dealt with first, then height, then the direction of view, so the user
  // gets one correction at a time. Being 0.05 off both ahead and across is about 0.07 in all,
  // which still asks for walking.
  if (std::hypot(along, across) > kBeside) {
    // Looking down, W and S would move the phone down and up rather than across the room.
    if (lookingDown) return where + ": press F to hold the phone upright, then walk over it";
    return where + ": walk over it (right mouse button + W/A/S/D)";
  }
  // At 0.3 the user is told to rise and at 0.7 to sink; 0.5 lies in the band and goes on to the
  // next check.
  if (above < kLowestAbove) return where + ": rise (E) to about half a metre above it";
  if (above > kHighestAbove) return where + ": sink (Q) to about half a metre above it";
  if (!lookingDown) return where + ": press F to look straight down at it";
  return where + ": right over it, hold still";
}

void ProvideMarkerSyncNextStep(engine::Scene& scene, MarkerSyncSessionManager* manager) {
  scene.app().Service<shell::SceneGuidance>().Provide(
      scene, [manager = engine::Ref<MarkerSyncSessionManager>(manager)](engine::Application& app) -> NextStep {
        const MarkerSyncSessionManager* m = manager.get();
        // The callback holds a Ref and not a bare pointer, so once the manager is gone it returns
        // an empty step.
        if (m == nullptr) return {};
        if (!m->ARSession())
          return {"Press Create Session on the phone that hosts, and Scan To Join on the other", StepTone::Act,
                  {"The host shows a QR code naming its session; the other phone reads it with its camera"}};
        // A session exists, so a role has been taken: the mapper's hosting flag marks the host,
        // and any other phone with a session is treated as the scanner.
        return m->mapper().hosting() ? Hosting(*m) : Scanning(app, *m);
      });
}

}  // namespace Korvel::TORVExamples::MarkerSync
