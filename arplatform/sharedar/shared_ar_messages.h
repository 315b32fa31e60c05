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
//
// Each message is described once, below, by its fields in wire order (engine/core/wire_fields.h);
// encoding, decoding and the tests' round trips walk that description, and SharedARMessageTypes
// lists every message for the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "arplatform/net/peer.h"
#include "arplatform/net/peer_field.h"
#include "arplatform/sharedar/peer_state.h"
#include "engine/core/guid.h"
#include "engine/core/matrix4x4.h"
#include "engine/core/wire_fields.h"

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

  static constexpr auto Fields() {
    using engine::wire::Field;
    return std::tuple{
        Field{"the point identifier", &MapPoint::identifier, engine::wire::Int<uint32_t>{}},
        Field{"the point position", &MapPoint::position, engine::wire::Vector{{kSharedARMaxCoordinateMetres}}}};
  }
  bool operator==(const MapPoint&) const = default;
};

struct SharedARMap {
  engine::Guid identifier;
  std::vector<MapPoint> points;
};

// A unit quaternion as four signed 16-bit numbers (x, y, z, w, each × 32767); read back, it must
// have length 1 within 1 % and is normalised.
struct QuantizedRotation {
  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const engine::Quaternion& rotation) const;
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, engine::Quaternion& rotation, const char* what) const;
  engine::Quaternion Sample() const { return {1, 0, 0, 0}; }  // exact after quantization
};

struct SharedARStateMessage {
  static constexpr uint32_t kTag = kSharedARStateTag;
  static constexpr const char* kName = "state message";
  static constexpr size_t kBytes = kSharedARStateSize;
  uint8_t version = kSharedARWireVersion;
  net::Peer subject;
  PeerState state = PeerState::Unknown;

  static constexpr auto Fields() {
    using engine::wire::Field;
    using M = SharedARStateMessage;
    return std::tuple{Field{"format version", &M::version, engine::wire::Version{kSharedARWireVersion}},
                      Field{"subject peer", &M::subject, net::PeerField{}},
                      Field{"state", &M::state, engine::wire::Int<PeerState>{0, kPeerStateCount - 1, 2}}};
  }
  bool operator==(const SharedARStateMessage&) const = default;
};

struct SharedARPoseMessage {
  static constexpr uint32_t kTag = kSharedARPoseTag;
  static constexpr const char* kName = "pose message";
  static constexpr size_t kBytes = kSharedARPoseSize;
  uint8_t version = kSharedARWireVersion;
  engine::Vector3 position;
  engine::Quaternion rotation;

  static constexpr auto Fields() {
    using engine::wire::Field;
    using M = SharedARPoseMessage;
    return std::tuple{Field{"format version", &M::version, engine::wire::Version{kSharedARWireVersion}},
                      Field{"position", &M::position, engine::wire::Vector{{kSharedARMaxCoordinateMetres}}},
                      Field{"rotation", &M::rotation, QuantizedRotation{}}};
  }
  bool operator==(const SharedARPoseMessage&) const = default;
};

struct SharedARMapMessage {
  static constexpr uint32_t kTag = kSharedARMapTag;
  static constexpr const char* kName = "map message";
  uint8_t version = kSharedARWireVersion;
  engine::Guid identifier;
  std::vector<MapPoint> points;

  static constexpr auto Fields() {
    using engine::wire::Field;
    using M = SharedARMapMessage;
    return std::tuple{Field{"format version", &M::version, engine::wire::Version{kSharedARWireVersion}},
                      Field{"map identifier", &M::identifier, engine::wire::Id{}},
                      Field{"point count", &M::points,
                            engine::wire::List<MapPoint, engine::wire::Int<uint16_t>, engine::wire::Nested<MapPoint>>{
                                {1, static_cast<uint16_t>(kSharedARMaxMapPoints), 1}, {}}}};
  }
  bool operator==(const SharedARMapMessage&) const = default;
};

using SharedARMessageTypes = std::tuple<SharedARStateMessage, SharedARPoseMessage, SharedARMapMessage>;

template <std::endian O>
inline void QuantizedRotation::Write(engine::ByteWriter<O>& w, const engine::Quaternion& rotation) const {
  const engine::Quaternion q = rotation.normalized();
  for (float v : {q.x, q.y, q.z, q.w}) {
    v = std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f);
    w.I16(static_cast<int16_t>(std::lround(v * 32767.0f)));
  }
}

template <std::endian O>
inline bool QuantizedRotation::Read(engine::ByteReader<O>& r, engine::Quaternion& rotation, const char* what) const {
  float q[4];
  double length = 0.0;
  for (float& v : q) {
    int16_t bits = 0;
    if (!r.I16(bits, what)) return false;
    v = static_cast<float>(bits) / 32767.0f;
    length += double{v} * v;
  }
  if (std::abs(length - 1.0) > 0.01)
    return r.Fail("the " + std::string(what) + " is not rigid (its quaternion's length is not 1)");
  // Normalised, so that receivers get an exact rotation.
  rotation = engine::Quaternion(q[0], q[1], q[2], q[3]).normalized();
  return true;
}

// Any described message's bytes, and back. A message of fixed size (kBytes) of another length
// is refused as such ("pose message: expected 21 bytes, got 7"); any other is read field by
// field ("map message: truncated: ...") and trailing bytes are refused.
template <typename Message>
std::vector<uint8_t> EncodeSharedARMessage(const Message& message) {
  std::vector<uint8_t> out;
  if constexpr (requires { Message::kBytes; }) out.reserve(Message::kBytes);
  engine::BigEndianWriter w(out);
  engine::wire::WriteFields(w, message);
  return out;
}

template <typename Message>
bool DecodeSharedARMessage(std::span<const uint8_t> bytes, Message& message, std::string& error) {
  if constexpr (requires { Message::kBytes; }) {
    if (bytes.size() != Message::kBytes) {
      error = std::string(Message::kName) + ": expected " + std::to_string(Message::kBytes) + " bytes, got " +
              std::to_string(bytes.size());
      return false;
    }
  }
  engine::BigEndianReader r(bytes, "the message");
  if (engine::wire::ReadFields(r, message) && r.Remaining() == 0) return true;
  error = std::string(Message::kName) + ": " +
          (r.Failed() ? r.Error()
                      : "expected " + std::to_string(r.Offset()) + " bytes, got " + std::to_string(bytes.size()));
  return false;
}

std::vector<uint8_t> EncodeStateMessage(const net::Peer& subject, PeerState state);
// The pose's rotation is sent as a unit quaternion quantized to 1/32767; its scale is dropped.
std::vector<uint8_t> EncodePoseMessage(const engine::Matrix4x4& pose);
// At most kSharedARMaxMapPoints points are written.
std::vector<uint8_t> EncodeMapMessage(const SharedARMap& map);

// Each returns false with `error` set ("pose message: expected 21 bytes, got 22").
bool DecodeStateMessage(std::span<const uint8_t> bytes, net::Peer& subject, PeerState& state, std::string& error);
bool DecodePoseMessage(std::span<const uint8_t> bytes, engine::Matrix4x4& pose, std::string& error);
bool DecodeMapMessage(std::span<const uint8_t> bytes, SharedARMap& map, std::string& error);

}  // namespace arplatform
