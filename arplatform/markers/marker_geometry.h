// Where a host's code is, for scanners to align to: the code's four corners in the host camera's
// frame, sent by the host on the networking session (platform traffic, tag kMarkerGeometryTag)
// when it starts showing the code and to every peer that joins. A scanner pairs it with the
// host's camera pose in the shared space and with its own sighting of the code.
//
// Layout (big-endian): version 1 (1 byte), then the corners top-left, top-right, bottom-right,
// bottom-left, each x, y, z as IEEE-754 single floats: 49 bytes. A decoder refuses another size
// or version, values that are not finite or lie beyond 1 m of the camera, and corners that are not
// a square of 5 mm to 50 cm (within 2 %).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/matrix4x4.h"
#include "engine/core/wire_fields.h"

namespace arplatform {

inline constexpr uint32_t kMarkerGeometryTag = 0x4D4B0001u;
inline constexpr uint8_t kMarkerGeometryVersion = 1;

struct MarkerGeometry {
  std::array<engine::Vector3, 4> corners;  // host camera frame, metres

  // The code's frame (see code_pose.h) in the host camera frame, and its side.
  engine::Matrix4x4 CodeToCamera() const;
  float side() const { return (corners[1] - corners[0]).magnitude(); }
};

// The message, described once by its fields (engine/core/wire_fields.h).
struct MarkerGeometryMessage {
  static constexpr size_t kBytes = 49;
  uint8_t version = kMarkerGeometryVersion;
  std::array<engine::Vector3, 4> corners;

  static constexpr auto Fields() {
    using engine::wire::Field;
    using M = MarkerGeometryMessage;
    return std::tuple{
        Field{"version", &M::version, engine::wire::Version{kMarkerGeometryVersion}},
        Field{"a corner", &M::corners, engine::wire::Array<engine::Vector3, 4, engine::wire::Vector>{{{1.0f, 0.01f}}}}};
  }
  bool operator==(const MarkerGeometryMessage&) const = default;
};

std::vector<uint8_t> EncodeMarkerGeometry(const MarkerGeometry& geometry);
bool DecodeMarkerGeometry(std::span<const uint8_t> bytes, MarkerGeometry& geometry, std::string& error);

// The host's space in the scanner's session space (what the scanner's origin moves to), from the
// scanner's sighting of the code (codeToScannerSession) and the code's pose in the host's space.
// With `gravityAligned` (both spaces have y up, as sessions aligned to gravity do) only the turn
// about the vertical is taken from the sighting and the shift from the code's centre: the tilt of
// a small square seen nearly head-on is the least certain part of its pose, and it is known here.
engine::Matrix4x4 HostToSession(const engine::Matrix4x4& codeToScannerSession,
                                const engine::Matrix4x4& hostCameraToShared, const engine::Matrix4x4& codeToHostCamera,
                                bool gravityAligned);

// The mean of rigid transforms: mean translation, normalised mean rotation (signs aligned).
engine::Matrix4x4 MeanPose(std::span<const engine::Matrix4x4> poses);

}  // namespace arplatform
