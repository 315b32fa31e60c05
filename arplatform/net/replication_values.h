// How the value types of networked fields and message streams travel: ReplicationValue<T>
// gives the bytes of a value and reads them back, refusing bytes that are not a valid value
// with a reason. Supported: engine::Vector3 (12 bytes: x, y, z as big-endian IEEE 754 single
// precision, finite), engine::Quaternion (16 bytes, x, y, z, w, finite), std::string (UTF-8
// text), uint8_t (one byte) and std::vector<uint8_t> (bytes as they stand). Every value is at
// most kMaxReplicationValueBytes long.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/byte_io.h"
#include "arplatform/net/replication_codec.h"
#include "arplatform/net/text_util.h"

namespace arplatform::net {

template <typename T>
struct ReplicationValue;

namespace detail {
template <size_t N>
bool ReadFloats(std::span<const uint8_t> bytes, float (&out)[N], std::string& error) {
  if (bytes.size() != N * 4) {
    error = "a value of " + std::to_string(bytes.size()) + " bytes where " + std::to_string(N * 4) + " are needed";
    return false;
  }
  engine::BigEndianReader r(bytes);
  for (float& f : out) {
    r.F32(f, "a component");
    if (!std::isfinite(f)) {
      error = "a component is not a finite number";
      return false;
    }
  }
  return true;
}
}  // namespace detail

template <>
struct ReplicationValue<engine::Vector3> {
  static void Write(const engine::Vector3& v, std::vector<uint8_t>& out) {
    engine::BigEndianWriter w(out);
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
  }
  static std::optional<engine::Vector3> Read(std::span<const uint8_t> bytes, std::string& error) {
    float f[3];
    if (!detail::ReadFloats(bytes, f, error)) return std::nullopt;
    return engine::Vector3{f[0], f[1], f[2]};
  }
};

template <>
struct ReplicationValue<engine::Quaternion> {
  static void Write(const engine::Quaternion& q, std::vector<uint8_t>& out) {
    engine::BigEndianWriter w(out);
    for (float f : {q.x, q.y, q.z, q.w}) w.F32(f);
  }
  static std::optional<engine::Quaternion> Read(std::span<const uint8_t> bytes, std::string& error) {
    float f[4];
    if (!detail::ReadFloats(bytes, f, error)) return std::nullopt;
    return engine::Quaternion{f[0], f[1], f[2], f[3]};
  }
};

template <>
struct ReplicationValue<std::string> {
  static void Write(const std::string& s, std::vector<uint8_t>& out) { out.insert(out.end(), s.begin(), s.end()); }
  static std::optional<std::string> Read(std::span<const uint8_t> bytes, std::string& error) {
    std::string s(bytes.begin(), bytes.end());
    if (!IsValidUtf8(s)) {
      error = "a text that is not valid UTF-8";
      return std::nullopt;
    }
    return s;
  }
};

template <>
struct ReplicationValue<uint8_t> {
  static void Write(uint8_t b, std::vector<uint8_t>& out) { out.push_back(b); }
  static std::optional<uint8_t> Read(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() != 1) {
      error = "a value of " + std::to_string(bytes.size()) + " bytes where 1 is needed";
      return std::nullopt;
    }
    return bytes[0];
  }
};

template <>
struct ReplicationValue<std::vector<uint8_t>> {
  static void Write(const std::vector<uint8_t>& b, std::vector<uint8_t>& out) { out.insert(out.end(), b.begin(), b.end()); }
  static std::optional<std::vector<uint8_t>> Read(std::span<const uint8_t> bytes, std::string&) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
};

}  // namespace arplatform::net
