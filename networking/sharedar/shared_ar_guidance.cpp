/*
 * Works out the next thing a player should do in a shared-AR scene and phrases it as one step with
 * a tone and notes. SharedArNextStep first looks for a joined or joining session; without one, the
 * advice covers downloads and joining, and with one it follows this phone's peer state. The object
 * to look at comes from the simulated world's geometry, condensed into RoomLandmarks and cached
 * per application, while the wording of sides and turns is recomputed from the camera pose on each
 * call. Room descriptions come back empty when there is no simulated world or no feature-rich
 * object, and callers then use generic wording.
 */
#include "networking/sharedar/shared_ar_guidance.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/semantic_channels.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/ui/widgets.h"
#include "networking/widgets/network_status.h"
#include "networking/widgets/session_id_field.h"

using arplatform::PeerState;
using arplatform::SharedARNetworking;
using arplatform::SharedARNetworkingFactory;
using arplatform::net::NetworkingSession;
using arplatform::sim::World;
using engine::Vector3;
using shell::NextStep;
using shell::StepTone;

namespace Korvel::TORVExamples {

namespace {

// The room's feature-rich object and what it stands on and beside, worked out once per world.
struct RoomLandmarks {
  // Cache key: Landmarks compares this address with the device's current world and runs Describe
  // again only when they differ.
  const World* world = nullptr;
  // False also records a finished search that found nothing, so the same world is not searched
  // again.
  bool found = false;
  std::string name;       // "shoe"
  std::string support;    // "floor"
  std::string reference;  // "table"
  Vector3 centre, referenceCentre;
};

// The piece an object belongs to: the first word of its name ("table top" → "table").
std::string PieceName(const std::string& name) { return name.substr(0, name.find(' ')); }

// An object without a mesh becomes a zero-size box at the origin, so min and max are set on both
// paths.
void Bounds(const arplatform::sim::WorldObject& o, Vector3& min, Vector3& max) {
  if (o.mesh) {
    o.mesh->GetBounds(min, max);
  } else {
    min = max = Vector3::zero();
  }
}

// Distance on the floor plane from a point to a box's footprint, ignoring height; zero when the
// point lies over the footprint. With p.x 0.5 m past one side and p.z 1.2 m past another, the gap
// is sqrt(0.25 + 1.44) = 1.3 m.
float HorizontalGap(Vector3 p, Vector3 min, Vector3 max) {
  float dx = std::fmax(0.0f, std::fmax(min.x - p.x, p.x - max.x));
  float dz = std::fmax(0.0f, std::fmax(min.z - p.z, p.z - max.z));
  return std::sqrt(dx * dx + dz * dz);
}

// Picks the object with the highest feature density of at least richDensity, the first one on a
// tie, then searches the other objects for its support and its reference piece.
void Describe(const World& world, float richDensity, RoomLandmarks& out) {
  // Clearing first keeps a previous world's names from surviving when this world has no match; the
  // world is then set before the early return, so that the empty result is cached too.
  out = {};
  out.world = &world;
  const auto& objects = world.objects();
  int rich = -1;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].featureDensity >= richDensity && (rich < 0 || objects[i].featureDensity > objects[rich].featureDensity))
      rich = static_cast<int>(i);
  if (rich < 0) return;
  Vector3 min, max;
  Bounds(objects[rich], min, max);
  out.found = true;
  out.name = PieceName(objects[rich].name);
  out.centre = (min + max) * 0.5f;

  // What it stands on: the highest top just under its base that reaches under its centre.
  const int furniture = arplatform::SemanticChannelIndex("furniture");
  float supportTop = -std::numeric_limits<float>::infinity();
  float nearest = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < objects.size(); ++i) {
    // Without this skip, a flat object whose top is within 5 cm of its own base would count as its
    // own support.
    if (static_cast<int>(i) == rich) continue;
    Vector3 a, b;
    Bounds(objects[i], a, b);
    // The top may lie from 10 cm below the base to 5 cm above it. For a shoe whose base is at y =
    // 0, a floor with its top at 0 qualifies and a table top at 0.7 does not, even if the shoe is
    // under the table.
    if (HorizontalGap(out.centre, a, b) == 0.0f && b.y <= min.y + 0.05f && b.y >= min.y - 0.1f && b.y > supportTop) {
      supportTop = b.y;
      out.support = PieceName(objects[i].name);
    }
    // What it stands beside: the nearest piece of furniture, by the gap between their footprints.
    if (furniture >= 0 && (objects[i].channelMask & (1u << furniture)) != 0) {
      // Measured from the centre of the rich object to the piece's box, so it is zero for a table
      // the object lies under or on.
      float gap = HorizontalGap(out.centre, a, b);
      if (gap < nearest) {
        nearest = gap;
        out.reference = PieceName(objects[i].name);
        out.referenceCentre = (a + b) * 0.5f;
      }
    }
  }
  // A reference piece is worth naming only when it is close enough to search beside.
  if (nearest > 3.0f) out.reference.clear();
}

// Returns the cached landmarks, or null without a world or a rich object. `device` is written in
// every case and may be null, so callers use it only after a non-null result.
const RoomLandmarks* Landmarks(engine::Application& app, arplatform::sim::SimulatedDevice*& device) {
  device = app.FindService<arplatform::sim::SimulatedDevice>();
  if (device == nullptr || !device->hasWorld()) return nullptr;
  auto& landmarks = app.Statics<RoomLandmarks>();
  const World& world = device->world();
  if (landmarks.world != &world)
    Describe(world, app.Service<SharedARNetworkingFactory>().defaultSettings().featureRichDensity, landmarks);
  return landmarks.found ? &landmarks : nullptr;
}

// The camera's forward and right, flattened onto the floor.
void FlatAxes(const engine::Matrix4x4& camera, Vector3& forward, Vector3& right) {
  forward = camera.MultiplyVector(Vector3::forward());
  forward.y = 0;
  // A camera looking straight up or down has almost no horizontal part to normalize, so the
  // world's forward axis stands in.
  forward = forward.sqrMagnitude() > 1e-6f ? forward.normalized() : Vector3::forward();
  // A quarter turn on the floor: forward (0, 0, 1) gives right (1, 0, 0).
  right = Vector3{forward.z, 0, -forward.x};
}

// Clamped to 0–1 and rounded down, so 0.999 reads "99 %" and "100 %" appears only at full
// progress.
std::string Percent(float progress) {
  return std::to_string(static_cast<int>(std::floor(std::fmax(0.0f, std::fmin(1.0f, progress)) * 100))) + " %";
}

// The session this device has joined or is joining (the latest one not idle), or null.
std::shared_ptr<SharedARNetworking> JoinedSession(engine::Application& app) {
  auto* factory = app.FindService<SharedARNetworkingFactory>();
  if (factory == nullptr) return nullptr;
  const auto& sessions = factory->sessions();
  // Walks from the back of the list, so the last matching entry wins; disposed sessions and those
  // without networking are passed over.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    const auto& s = *it;
    if (s && !s->IsDisposed() && s->networking() && s->networking()->state() != NetworkingSession::State::Initialized)
      return s;
  }
  return nullptr;
}

// Before joining: the resources, then what the scene's panel asks for.
NextStep BeforeJoining(engine::Application& app, const SharedArGuidanceOptions& options) {
  // Checked ahead of the join advice because Join is of no use until the features are there. A
  // scene without an active preload manager goes straight on.
  if (auto* preload = app.ActiveComponent<arplatform::FeaturePreloadManager>(); preload && !preload->AreAllFeaturesDownloaded()) {
    auto& preloader = preload->preloader();
    if (preloader.IsDownloading())
      return {"Downloading shared-AR resources… " + Percent(preloader.progress()), StepTone::Wait,
              {"Join stays disabled until they are in this phone's cache"}};
    // Reached only when no download is running, so a feature that failed while others still load
    // is reported after they stop.
    std::vector<std::string> reasons;
    for (auto feature : preload->featuresToPreload)
      if (!preloader.FailureReason(feature).empty()) reasons.push_back(preloader.FailureReason(feature));
    if (!reasons.empty())
      return {"Shared-AR resources failed to download, so Join stays disabled: fix the cause below, then reopen the "
              "scene (B, then pick it again)",
              StepTone::Problem, reasons};
    return {"Waiting for the shared-AR resources to start downloading", StepTone::Wait, {}};
  }
  // A failed join leaves the session idle again; the scene's status indicator, where it has one,
  // still shows the failure.
  if (auto* status = app.ActiveComponent<Helpers::NetworkStatus>();
      status && status->state() == Helpers::NetworkStatus::NetworkState::FailedToConnect) {
    const std::string text = status->ConnectedIndicatorText ? status->ConnectedIndicatorText->text : "Connection failed";
    return {text + ": check the session ID, then press Join again", StepTone::Problem, {}};
  }
  // A scene's own join text replaces the session ID prompts below, but not the download and
  // failure messages above.
  if (!options.join.empty()) return {options.join, StepTone::Act, {}};
  if (auto* field = app.ActiveComponent<Helpers::SessionIDField>()) {
    const std::vector<std::string> notes{"Every phone types the same session ID; the first to join hosts it"};
    if (field->GetSessionID().empty()) return {"Type a session ID (or press Generate), then press Join", StepTone::Act, notes};
    return {"Press Join to join session \"" + field->GetSessionID() + "\"", StepTone::Act, notes};
  }
  return {"Press Join", StepTone::Act, {}};
}

std::string LookAtObject(engine::Application& app) {
  std::string where = DescribeFeatureObject(app);
  if (where.empty()) return "Look at a feature-rich object from 1–5 m, moving left and right";
  return "Look at " + where + ", from 1–5 m, moving left and right";
}

}  // namespace

// Places the object relative to the reference piece as seen from the camera, so the words change
// as the phone turns. Facing +z with an offset of (1, 0, -0.5), along is -0.5 and across is 1:
// both pass their thresholds, giving "front right of the table". With along at -0.25 the front
// test fails (0.25 < 0.33), leaving "right of the table".
std::string DescribeFeatureObject(engine::Application& app) {
  arplatform::sim::SimulatedDevice* device = nullptr;
  const RoomLandmarks* room = Landmarks(app, device);
  if (room == nullptr) return {};
  std::string text = "the " + room->name;
  if (!room->support.empty()) text += " on the " + room->support;
  if (room->reference.empty()) return text;
  Vector3 forward, right;
  FlatAxes(device->cameraToWorld(), forward, right);
  Vector3 offset = room->centre - room->referenceCentre;
  offset.y = 0;
  // Negative `along` means the object is nearer to the viewer than the reference piece, which is
  // what "front" stands for here.
  const float along = Vector3::Dot(offset, forward), across = Vector3::Dot(offset, right);
  // A side is named when the offset leans that way by more than a third of the other direction.
  const bool front = along < -0.2f && -along > 0.33f * std::fabs(across);
  const bool back = along > 0.2f && along > 0.33f * std::fabs(across);
  const bool rightSide = across > 0.2f && across > 0.33f * std::fabs(along);
  const bool leftSide = across < -0.2f && -across > 0.33f * std::fabs(along);
  std::string side = front ? "front" : back ? "back" : "";
  std::string lateral = rightSide ? "right" : leftSide ? "left" : "";
  // Both offsets are within 0.2 m, too little to name a side.
  if (side.empty() && lateral.empty()) return text + ", by the " + room->reference;
  if (side.empty()) return text + ", " + lateral + " of the " + room->reference;
  if (lateral.empty()) return text + (front ? ", in front of the " : ", behind the ") + room->reference;
  return text + ", " + side + " " + lateral + " of the " + room->reference;
}

// Tells the user how to bring the object into view, or, once it is in view, whether to step closer
// or back. Only the object's centre is tested, not its whole extent.
std::string FeatureObjectHint(engine::Application& app) {
  arplatform::sim::SimulatedDevice* device = nullptr;
  const RoomLandmarks* room = Landmarks(app, device);
  if (room == nullptr) return {};
  const auto& settings = app.Service<SharedARNetworkingFactory>().defaultSettings();
  const engine::Matrix4x4 camera = device->cameraToWorld();
  // In camera space x points right and z ahead, so the signs of local.x and local.z tell left from
  // right and ahead from behind.
  const Vector3 local = camera.inverse().MultiplyPoint3x4(room->centre);
  const float distance = local.magnitude();
  char metres[32];
  std::snprintf(metres, sizeof metres, "%.1f m", distance);
  const std::string head = "The " + room->name + " is " + metres + " away";
  // A point behind the camera has no meaningful projection; (-1, -1) keeps it outside the view
  // test.
  const engine::Vector2 uv = local.z > 0 ? device->camera().ProjectToScreen(local) : engine::Vector2{-1, -1};
  // The outer tenth of the screen on each side counts as out of view, so the object is asked
  // further in before the range advice starts.
  const bool inView = local.z > 0 && uv.x > 0.1f && uv.x < 0.9f && uv.y > 0.1f && uv.y < 0.9f;
  if (!inView) {
    // Behind counts as the side it is nearer to; up or down only for what lies ahead.
    const bool sideways = local.z <= 0 || uv.x < 0.1f || uv.x > 0.9f;
    // Screen v grows upwards here. An object ahead at uv (0.95, 0.05) is both sideways and
    // vertical, giving "to your right: turn right and look down".
    const bool vertical = local.z > 0 && (uv.y < 0.1f || uv.y > 0.9f);
    std::string where, turn;
    if (local.z <= 0)
      where = "behind you";
    else if (sideways)
      where = local.x < 0 ? "to your left" : "to your right";
    else
      where = uv.y < 0.5f ? "below the view" : "above the view";
    if (sideways) turn = local.x < 0 ? "turn left" : "turn right";
    if (vertical) turn += std::string(turn.empty() ? "" : " and ") + (uv.y < 0.5f ? "look down" : "look up");
    return head + ", " + where + ": " + turn;
  }
  // The limits come from the session factory's default settings; a distance exactly on a limit
  // counts as in range.
  if (distance < settings.minDistanceMetres) return head + ", in view but too close: step back";
  if (distance > settings.maxDistanceMetres) return head + ", in view but too far: walk closer";
  return head + ", in view and in range: keep it in view while you step left and right";
}

NextStep SharedArNextStep(engine::Application& app, const SharedArGuidanceOptions& options) {
  std::shared_ptr<SharedARNetworking> session = JoinedSession(app);
  if (!session) return BeforeJoining(app, options);
  // JoinedSession returns only sessions that have a networking object, so this dereference needs
  // no check of its own.
  const auto& networking = *session->networking();
  if (networking.state() == NetworkingSession::State::Joining)
    return {"Connecting to the session…", StepTone::Wait, {}};
  // Decides the waiting advice: the host maps the object, while the others wait for that map
  // before looking.
  const bool host = networking.IsHost();
  NextStep step;
  bool hint = false;  // whether the object's whereabouts help now
  switch (session->localPeerState()) {
    case PeerState::Unknown:
    case PeerState::Initializing:
      step = {"AR tracking is starting: hold the phone steady", StepTone::Wait, {}};
      break;
    case PeerState::WaitingForLocalizationData:
      if (host) {
        step = {LookAtObject(app), StepTone::Act, {"This phone hosts: it maps the object first"}};
      } else {
        std::string where = DescribeFeatureObject(app);
        step = {"Wait until the host has mapped " + (where.empty() ? std::string("its object") : where) +
                    " (its phone shows Stable), then look at it too",
                StepTone::Wait, {}};
      }
      hint = true;
      break;
    case PeerState::Localizing:
      step = {LookAtObject(app), StepTone::Act, {"Matching what this phone sees against the host's map"}};
      hint = true;
      break;
    case PeerState::Stabilizing:
      step = {"Almost there: keep the camera on the object a moment", StepTone::Wait, {}};
      hint = true;
      break;
    case PeerState::Stable:
      // The scene supplies the text for the stable and failed states, since what comes next
      // depends on the scene.
      step = {options.stable, StepTone::Done, {}};
      break;
    case PeerState::Limited:
      step = {"Tracking is limited: move and turn the phone more slowly", StepTone::Problem, {}};
      break;
    case PeerState::Failed:
      step = {options.failed, StepTone::Problem, {}};
      break;
  }
  // The whereabouts go in front of the notes already set, as they change with each movement of the
  // phone; an empty hint adds nothing.
  if (hint) {
    if (std::string h = FeatureObjectHint(app); !h.empty()) step.notes.insert(step.notes.begin(), std::move(h));
  }
  // The other phones' states, so the user sees who is still on the way.
  for (const auto& peer : networking.OtherPeers())
    step.notes.push_back(std::string(peer == networking.Host() ? "Host " : "Phone ") + peer.ToString(6) + ": " +
                         arplatform::ToString(session->GetPeerState(peer)));
  // Only the host gets this note.
  if (networking.OtherPeers().empty() && host) step.notes.push_back("No other phone has joined yet");
  return step;
}

}  // namespace Korvel::TORVExamples
