// The wire format of shared AR's own traffic. It travels as platform data of the networking
// session (NetworkingSession::SendPlatformData), so it never reaches the scenes' data-received
// handlers, on tags of its own; the backend stamps every message with its real sender.
//
// All numbers big-endian; floats are IEEE-754 single precision. Every message starts with the
// format version, 1.
//
// | Tag        | Message | Channel           | Layout after the version byte                                  |
// |------------|---------|-------------------|----------------------------------------------------------------|
// | 0x53410001 | state   | reliable ordered  | subject peer (16 bytes), state u8 (0–7)                        |
// | 0x53410002 | pose    | unreliable ordered| position 3×f32, rotation quaternion x, y, z, w as 4×i16 (×32767)|
// | 0x53410003 | map     | reliable ordered  | map GUID (16 bytes), count u16 (1–1024), count × (id u32, 3×f32)|
//
// A state names the peer it describes, which must be its sender; a pose always describes its
// sender, in the shared (host's) space; a map is the host's and is accepted only from the host.
// Decoding is strict: wrong version or length, states out of range, non-finite or out-of-range
// numbers (beyond 10 km) and rotations that are not rigid (a quaternion whose length is not 1
// within 1 %) are refused with a reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arplatform/net/peer.h"
#include "arplatform/sharedar/peer_state.h"
#include "engine/core/guid.h"
#include "engine/core/matrix4x4.h"

namespace arplatform {

inline constexpr uint32_t kSharedARStateTag = 0x53410001u;
inline constexpr uint32_t kSharedARPoseTag = 0x53410002u;
inline constexpr uint32_t kSharedARMapTag = 0x53410003u;
inline constexpr uint8_t kSharedARWireVersion = 1;
inline constexpr size_t kSharedARStateSize = 18;
inline constexpr size_t kSharedARPoseSize = 21;
inline constexpr size_t kSharedARMaxMapPoints = 1024;
inline constexpr float kSharedARMaxCoordinateMetres = 10000.0f;

// A feature point of a map: its stable identifier and its position in the map's space.
struct MapPoint {
  uint32_t identifier = 0;
  engine::Vector3 position;
};

struct SharedARMap {
  engine::Guid identifier;
  std::vector<MapPoint> points;
};

std::vector<uint8_t> EncodeStateMessage(const net::Peer& subject, PeerState state);
// The pose's rotation is sent as a unit quaternion quantized to 1/32767; its scale is dropped.
std::vector<uint8_t> EncodePoseMessage(const engine::Matrix4x4& pose);
// At most kSharedARMaxMapPoints points are written.
std::vector<uint8_t> EncodeMapMessage(const SharedARMap& map);

// Each returns false with `error` set ("pose message: expected 21 bytes, got 7").
bool DecodeStateMessage(std::span<const uint8_t> bytes, net::Peer& subject, PeerState& state, std::string& error);
bool DecodePoseMessage(std::span<const uint8_t> bytes, engine::Matrix4x4& pose, std::string& error);
bool DecodeMapMessage(std::span<const uint8_t> bytes, SharedARMap& map, std::string& error);

}  // namespace arplatform
