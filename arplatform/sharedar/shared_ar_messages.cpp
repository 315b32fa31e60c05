#include "arplatform/sharedar/shared_ar_messages.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/byte_io.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;
using engine::BigEndianReader;
using engine::BigEndianWriter;

namespace {

void WriteFloat(BigEndianWriter& w, float v) { w.U32(std::bit_cast<uint32_t>(v)); }
void WriteVector(BigEndianWriter& w, Vector3 v) {
  WriteFloat(w, v.x);
  WriteFloat(w, v.y);
  WriteFloat(w, v.z);
}
bool ReadFloat(BigEndianReader& r, float& v, const char* what) {
  uint32_t bits = 0;
  if (!r.U32(bits, what)) return false;
  v = std::bit_cast<float>(bits);
  return true;
}
bool ReadVector(BigEndianReader& r, Vector3& v, const char* what) {
  return ReadFloat(r, v.x, what) && ReadFloat(r, v.y, what) && ReadFloat(r, v.z, what);
}
bool InRange(Vector3 v) {
  return v.IsFinite() && std::abs(v.x) <= kSharedARMaxCoordinateMetres && std::abs(v.y) <= kSharedARMaxCoordinateMetres &&
         std::abs(v.z) <= kSharedARMaxCoordinateMetres;
}

bool Header(std::span<const uint8_t> bytes, const char* message, size_t minimum, std::string& error) {
  if (bytes.size() < minimum) {
    error = std::string(message) + ": expected at least " + std::to_string(minimum) + " bytes, got " +
            std::to_string(bytes.size());
    return false;
  }
  if (bytes[0] != kSharedARWireVersion) {
    error = std::string(message) + ": unknown format version " + std::to_string(bytes[0]);
    return false;
  }
  return true;
}

bool ExactSize(std::span<const uint8_t> bytes, const char* message, size_t size, std::string& error) {
  if (bytes.size() == size) return true;
  error = std::string(message) + ": expected " + std::to_string(size) + " bytes, got " + std::to_string(bytes.size());
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeStateMessage(const net::Peer& subject, PeerState state) {
  std::vector<uint8_t> out;
  BigEndianWriter w(out);
  w.U8(kSharedARWireVersion);
  w.Id(subject.Identifier);
  w.U8(static_cast<uint8_t>(state));
  return out;
}

std::vector<uint8_t> EncodePoseMessage(const Matrix4x4& pose) {
  std::vector<uint8_t> out;
  out.reserve(kSharedARPoseSize);
  BigEndianWriter w(out);
  w.U8(kSharedARWireVersion);
  WriteVector(w, pose.GetPosition());
  // The pose's quaternion, so a pose with scale still sends a pure rotation.
  engine::Quaternion q = pose.rotation().normalized();
  for (float v : {q.x, q.y, q.z, q.w}) {
    v = std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f);
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f))));
  }
  return out;
}

std::vector<uint8_t> EncodeMapMessage(const SharedARMap& map) {
  size_t count = std::min(map.points.size(), kSharedARMaxMapPoints);
  std::vector<uint8_t> out;
  out.reserve(19 + count * 16);
  BigEndianWriter w(out);
  w.U8(kSharedARWireVersion);
  w.Id(map.identifier);
  w.U16(static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    w.U32(map.points[i].identifier);
    WriteVector(w, map.points[i].position);
  }
  return out;
}

bool DecodeStateMessage(std::span<const uint8_t> bytes, net::Peer& subject, PeerState& state, std::string& error) {
  if (!Header(bytes, "state message", 1, error) || !ExactSize(bytes, "state message", kSharedARStateSize, error))
    return false;
  BigEndianReader r(bytes.subspan(1));
  uint8_t value = 0;
  r.Id(subject.Identifier, "subject peer");
  r.U8(value);
  if (value >= kPeerStateCount) {
    error = "state message: unknown state " + std::to_string(value);
    return false;
  }
  state = static_cast<PeerState>(value);
  return true;
}

bool DecodePoseMessage(std::span<const uint8_t> bytes, Matrix4x4& pose, std::string& error) {
  if (!Header(bytes, "pose message", 1, error) || !ExactSize(bytes, "pose message", kSharedARPoseSize, error))
    return false;
  BigEndianReader r(bytes.subspan(1));
  Vector3 position;
  ReadVector(r, position, "position");
  if (!InRange(position)) {
    error = "pose message: position is not finite or beyond 10 km";
    return false;
  }
  float q[4];
  double length = 0.0;
  for (float& v : q) {
    uint16_t bits = 0;
    r.U16(bits, "rotation");
    v = static_cast<float>(static_cast<int16_t>(bits)) / 32767.0f;
    length += double{v} * v;
  }
  if (std::abs(length - 1.0) > 0.01) {
    error = "pose message: the rotation is not rigid (its quaternion's length is not 1)";
    return false;
  }
  // Normalised, so that receivers get an exact rotation.
  pose = Matrix4x4::TRS(position, engine::Quaternion(q[0], q[1], q[2], q[3]).normalized(), Vector3::one());
  return true;
}

bool DecodeMapMessage(std::span<const uint8_t> bytes, SharedARMap& map, std::string& error) {
  if (!Header(bytes, "map message", 19, error)) return false;
  BigEndianReader r(bytes.subspan(1));
  uint16_t count = 0;
  r.Id(map.identifier, "map identifier");
  r.U16(count, "point count");
  if (count == 0 || count > kSharedARMaxMapPoints) {
    error = "map message: point count " + std::to_string(count) + " is not between 1 and " +
            std::to_string(kSharedARMaxMapPoints);
    return false;
  }
  if (!ExactSize(bytes, "map message", 19 + size_t{count} * 16, error)) return false;
  map.points.clear();
  map.points.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    MapPoint p;
    r.U32(p.identifier, "point identifier");
    ReadVector(r, p.position, "point position");
    if (!InRange(p.position)) {
      error = "map message: point " + std::to_string(i) + " is not finite or beyond 10 km";
      return false;
    }
    map.points.push_back(p);
  }
  return true;
}

}  // namespace arplatform
