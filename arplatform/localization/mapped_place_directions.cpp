#include "arplatform/localization/mapped_place_directions.h"

#include <cmath>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"

namespace arplatform {

namespace {

constexpr float kDegrees = 180.0f / 3.14159265f;

float Wrap(float degrees) {
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180.0f) degrees -= 360.0f;
  if (degrees <= -180.0f) degrees += 360.0f;
  return degrees;
}

// Yaw of the horizontal direction from `from` to `to` (positive turns right from +z).
float YawTowards(engine::Vector3 from, engine::Vector3 to) {
  return std::atan2(to.x - from.x, to.z - from.z) * kDegrees;
}

std::string ReadableName(const std::string& identifier, const std::string& room) {
  std::string name = identifier;
  if (!room.empty() && name.size() > room.size() + 1 && name.compare(0, room.size(), room) == 0 &&
      name[room.size()] == '_')
    name = name.substr(room.size() + 1);
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

}  // namespace

std::vector<MappedPlaceDirections> DirectionsToMappedPlaces(engine::Application& app) {
  auto& device = app.Service<sim::SimulatedDevice>();
  // Until a session needs the room the device has none: its sessions will get the default room,
  // with the camera at the room's start pose. It is read, not given to the device, so that nothing
  // the device shows changes before a session runs.
  std::shared_ptr<const sim::World> world;
  try {
    world = device.hasWorld() ? device.sharedWorld() : sim::World::Default();
  } catch (const std::exception&) {
    return {};
  }
  const auto& room = world->description();
  const auto& start = room.camera;
  const sim::CameraPose camera =
      device.hasWorld() ? device.cameraRig().pose() : sim::CameraPose{start.position, start.yaw, start.pitch, start.roll};
  std::vector<MappedPlaceDirections> out;
  for (const auto& place : room.places) {
    MappedPlaceDirections d;
    d.identifier = place.identifier;
    d.name = ReadableName(place.identifier, room.name);
    d.radius = place.radius;
    d.distance = (place.position - camera.position).magnitude();
    float yaw = camera.yaw, pitch = camera.pitch;
    if (sim::CameraPose::LookAngles(camera.position, place.position, yaw, pitch)) {
      d.turnDegrees = Wrap(yaw - camera.yaw);
      d.tiltDegrees = Wrap(pitch - camera.pitch);
    }
    d.cameraHeight = camera.position.y;
    d.cameraPitchDegrees = Wrap(camera.pitch);
    d.startDistance = (place.position - start.position).magnitude();
    d.startTurnDegrees = Wrap(YawTowards(start.position, place.position) - start.yaw);
    out.push_back(std::move(d));
  }
  return out;
}

std::string BearingWords(float turnDegrees) {
  const float t = Wrap(turnDegrees);
  const float a = std::fabs(t);
  const char* side = t < 0.0f ? "left" : "right";
  if (a <= 15.0f) return "ahead";
  if (a <= 60.0f) return std::string("ahead ") + side;
  if (a <= 120.0f) return side;
  if (a <= 165.0f) return std::string("behind ") + side;
  return "behind";
}

}  // namespace arplatform
