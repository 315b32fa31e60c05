#include "app/scene_start_poses.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/window_camera.h"
#include "arplatform/semantic_channels.h"
#include "arplatform/sharedar/shared_ar_settings.h"
#include "engine/core/mathf.h"
#include "engine/core/quaternion.h"
#include "networking/pong/pong_court.h"

namespace torv {

namespace {

using arplatform::sim::CameraPose;
using arplatform::sim::World;
using engine::Vector3;
namespace Pong = Korvel::TORVExamples::Pong;

constexpr float kBehindPaddle = 0.2f;    // a player stands this far behind the paddle
constexpr float kStandRadius = 0.12f;    // the floor kept clear around where a phone stands
constexpr float kSideMargin = 0.3f;      // the second player stands at least this far inside the court
constexpr float kShiftStep = 0.05f;      // how finely the court slides along the room looking for room
constexpr float kArcSpreadDegrees = 25;  // between neighbours on the arc round the shared object

struct Box {
  Vector3 min, max;
  Vector3 centre() const { return (min + max) * 0.5f; }
};

Box Bounds(const arplatform::sim::WorldObject& o) {
  Box b;
  if (o.mesh) o.mesh->GetBounds(b.min, b.max);
  return b;
}

// The floor the room's start camera stands over: the ground surface straight below it (a ground
// plane farther out, under the paving of a courtyard, is not it); -1 if none.
int FindFloor(const World& room) {
  const int ground = arplatform::SemanticChannelIndex("ground");
  if (ground < 0) return -1;
  arplatform::sim::WorldHit hit;
  if (!room.Raycast(room.description().camera.position, {0, -1, 0}, 100.0f, hit)) return -1;
  return (room.objects()[hit.object].channelMask & (1u << ground)) != 0 ? static_cast<int>(hit.object) : -1;
}

// The room's feature-rich object, the one shared AR maps (the richest above the threshold); -1 if none.
int FindFeatureObject(const World& room) {
  const float rich = arplatform::SharedARSettings{}.featureRichDensity;
  int best = -1;
  for (size_t i = 0; i < room.objects().size(); ++i) {
    const float density = room.objects()[i].featureDensity;
    if (density >= rich && (best < 0 || density > room.objects()[static_cast<size_t>(best)].featureDensity))
      best = static_cast<int>(i);
  }
  return best;
}

// Whether a phone can stand at `spot`: rays straight down from above head height, at the spot
// and kStandRadius round it, all meet the floor first (no furniture, no wall there).
bool ClearToStand(const World& room, int floor, Vector3 spot) {
  const float top = Bounds(room.objects()[static_cast<size_t>(floor)]).max.y;
  const float from = room.description().camera.position.y + 1.0f;
  const Vector3 offsets[] = {
      {0, 0, 0}, {kStandRadius, 0, 0}, {-kStandRadius, 0, 0}, {0, 0, kStandRadius}, {0, 0, -kStandRadius}};
  for (const Vector3& o : offsets) {
    arplatform::sim::WorldHit hit;
    const Vector3 origin{spot.x + o.x, from, spot.z + o.z};
    if (!room.Raycast(origin, {0, -1, 0}, from - top + 0.5f, hit)) return false;
    if (static_cast<int>(hit.object) != floor) return false;
  }
  return true;
}

// Whether the object `target` is the first thing a ray from `eye` to `point` meets.
bool Sees(const World& room, Vector3 eye, Vector3 point, int target) {
  Vector3 d = point - eye;
  const float length = d.magnitude();
  if (length < 1e-4f) return false;
  arplatform::sim::WorldHit hit;
  return room.Raycast(eye, d * (1.0f / length), length + 0.5f, hit) && static_cast<int>(hit.object) == target;
}

// A pose at `from` heading exactly along `heading` (on the floor plane), pitched towards `target`.
CameraPose HeadingPose(Vector3 from, Vector3 heading, Vector3 target) {
  CameraPose pose{from, 0, 0, 0};
  float unused = 0;
  CameraPose::LookAngles(from, from + heading, pose.yaw, unused);
  const Vector3 d = target - from;
  const float ahead = std::fabs(Vector3::Dot(Vector3{d.x, 0, d.z}, heading));
  pose.pitch = -std::atan2(d.y, std::max(ahead, 0.01f)) * engine::Mathf::Rad2Deg;
  return pose;
}

// Pong: the court along the floor's long side, its centre across the floor's middle and slid
// along it (within what keeps the plate on the floor) until both places to stand are free. The
// host's end is the one nearer the room's start camera.
std::optional<CameraPose> CourtPose(const World& room, const Pong::PongTableSize& court, int index) {
  if (index > 1) return std::nullopt;
  const int floor = FindFloor(room);
  if (floor < 0) return std::nullopt;
  const Box f = Bounds(room.objects()[static_cast<size_t>(floor)]);
  const Vector3 mid{(f.min.x + f.max.x) * 0.5f, f.max.y, (f.min.z + f.max.z) * 0.5f};
  const float sizeX = f.max.x - f.min.x, sizeZ = f.max.z - f.min.z;
  Vector3 axis = sizeZ >= sizeX ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
  const float slack = std::max(0.0f, 0.5f * std::max(sizeX, sizeZ) - Pong::PlateHalfLength(court));
  const auto& camera = room.description().camera;
  if (Vector3::Dot(camera.position - mid, axis) > 0) axis = axis * -1.0f;
  const Vector3 lateral{axis.z, 0, -axis.x};  // the host's right
  const float stand = court.paddleOffset + kBehindPaddle;

  // The other player stands in line with the shared object (within the court), so it sees it.
  const int feature = FindFeatureObject(room);
  const Vector3 featureCentre = feature >= 0 ? Bounds(room.objects()[static_cast<size_t>(feature)]).centre() : mid;
  const float side = court.halfWidth - kSideMargin;
  const float guestSide =
      feature >= 0 ? engine::Mathf::Clamp(Vector3::Dot(featureCentre - mid, lateral), -side, side) : 0;

  Vector3 centre = mid;
  for (float shift = 0; shift <= slack + 1e-4f; shift += kShiftStep) {
    bool found = false;
    for (float sign : {-1.0f, 1.0f}) {
      const Vector3 c = mid + axis * (sign * shift);
      if (ClearToStand(room, floor, c - axis * stand) &&
          ClearToStand(room, floor, c + axis * stand + lateral * guestSide)) {
        centre = c;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  Vector3 from = index == 0 ? centre - axis * stand : centre + axis * stand + lateral * guestSide;
  from.y = camera.position.y;
  if (index == 0) return HeadingPose(from, axis, centre);
  return HeadingPose(from, axis * -1.0f, feature >= 0 ? featureCentre : centre);
}

// Shared AR: phones on an arc round the shared object, on the side of the room's start camera,
// each facing the object; a place without free floor or a clear view is moved further round.
std::optional<CameraPose> FacingObjectPose(const World& room, int index, int count) {
  const int feature = FindFeatureObject(room);
  const int floor = FindFloor(room);
  if (feature < 0 || floor < 0) return std::nullopt;
  const Vector3 target = Bounds(room.objects()[static_cast<size_t>(feature)]).centre();
  const auto& camera = room.description().camera;
  Vector3 toCamera = camera.position - target;
  toCamera.y = 0;
  const float distance = toCamera.magnitude();
  toCamera = distance > 1e-3f ? toCamera * (1.0f / distance) : Vector3{0, 0, -1};
  const float radius = engine::Mathf::Clamp(distance, 1.5f, 2.5f);
  const float base = (static_cast<float>(index) - 0.5f * static_cast<float>(count - 1)) * kArcSpreadDegrees;
  const float outward = base < 0 ? -1.0f : 1.0f;
  for (int step = 0; step < 12; ++step) {
    const float angle = base + outward * 10.0f * static_cast<float>(step);
    Vector3 from = target + engine::Quaternion::Euler(0, angle, 0) * toCamera * radius;
    from.y = camera.position.y;
    if (!ClearToStand(room, floor, from) || !Sees(room, from, target, feature)) continue;
    CameraPose pose{from, 0, 0, 0};
    CameraPose::LookAngles(from, target, pose.yaw, pose.pitch);
    return pose;
  }
  return std::nullopt;
}

}  // namespace

arplatform::sim::CameraPose SceneStartPose(std::string_view scene, const World& room, int index, int count) {
  // The room's own word first: a spot "start_SCENE_K" for phone K.
  const std::string spot = "start_" + std::string(scene) + "_" + std::to_string(index + 1);
  if (const auto* own = room.description().FindSpot(spot); own != nullptr && own->hasView)
    return {own->position, own->yaw, own->pitch, own->roll};
  std::optional<CameraPose> pose;
  if (scene == "Pong") {
    pose = CourtPose(room, Pong::kPongCourt, index);
  } else if (scene == "PongHLAPI") {
    pose = CourtPose(room, Pong::kPongHLAPICourt, index);
  } else if (scene == "SharedARSession" || scene == "PeerSyncState") {
    pose = FacingObjectPose(room, index, count);
  }
  return pose ? *pose : WindowCameraControls::StartPose(room.description().camera, index, count);
}

}  // namespace torv
