// Where the mapped places of the device's room are, seen from its camera and from the room's start
// pose: for guidance beside the phone (the desktop window's side panel), which knows the simulated
// room. Nothing on the phone depends on it: a real phone knows no such thing before it localizes.
// A place's map is made of views from within its radius, each looking at the place's position,
// so a camera there, facing it, sees what the map holds.
//
//   for (const auto& place : arplatform::DirectionsToMappedPlaces(app))
//     if (place.identifier == attempt.mapIdentifier && std::fabs(place.turnDegrees) > 20) ...
#pragma once

#include <string>
#include <vector>

#include "engine/scene/application.h"

namespace arplatform {

struct MappedPlaceDirections {
  std::string identifier;  // the map identifier
  std::string name;        // readable: "sofa" for living_room_sofa in the room named living_room
  float radius = 2.0f;     // metres: the map's views stand within it
  float distance = 0.0f;   // metres from the camera to the place's position
  float turnDegrees = 0.0f;  // to face the place: positive turns right, within (−180, 180]
  float tiltDegrees = 0.0f;  // and then: positive looks further down, negative up
  // The camera: its height above the floor (rooms keep their floor at y = 0) and how far it looks
  // down (negative: up), in degrees.
  float cameraHeight = 0.0f;
  float cameraPitchDegrees = 0.0f;
  // From the room's start pose: metres to the place's position and the turn towards it.
  float startDistance = 0.0f;
  float startTurnDegrees = 0.0f;
};

// The places of the device's room in the room's order (before the device has a room: of the room
// its sessions will get, seen from its start pose); none when the room cannot be loaded.
std::vector<MappedPlaceDirections> DirectionsToMappedPlaces(engine::Application& app);

// A turn as a direction: "ahead", "ahead left", "left", "behind left", "behind", and so on.
std::string BearingWords(float turnDegrees);

}  // namespace arplatform
