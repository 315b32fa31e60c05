// The body of each replication record kind, described once: its name, whether it names a group
// and an item, and its fields in wire order (engine/core/wire_fields.h) over the members of
// ReplicationRecord. The codec encodes, decodes and names records from these descriptions;
// ReplicationRecordLayouts lists one per kind, in kind order, and the tests round-trip each.
// Byte layout: docs/replication.md.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "arplatform/net/peer_field.h"
#include "arplatform/net/replication_codec.h"
#include "engine/core/wire_fields.h"

namespace arplatform::net {

// An unsigned LEB128 number in its shortest form (at most 64 bits), with an upper limit; a
// length or count above the limit is refused.
struct Varint {
  uint64_t max = UINT64_MAX;
  uint64_t sample = 300;  // two bytes on the wire

  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, uint64_t v) const {
    while (v >= 0x80) {
      w.U8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    w.U8(static_cast<uint8_t>(v));
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, uint64_t& v, const char* what) const {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const size_t at = r.Offset();
      if (r.Remaining() == 0)
        return r.Fail(std::string("truncated: ") + what + " ends at offset " + std::to_string(at));
      uint8_t b = 0;
      if (!r.U8(b, what)) return false;
      if (shift == 63 && b > 1) break;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (b == 0 && shift > 0)
          return r.Fail(std::string(what) + " at offset " + std::to_string(at) + " is not in its shortest form");
        if (v > max)
          return r.Fail(std::string(what) + " " + std::to_string(v) + " is above the limit of " + std::to_string(max));
        return true;
      }
    }
    return r.Fail(std::string(what) + " at offset " + std::to_string(r.Offset()) + " does not fit 64 bits");
  }
  uint64_t Sample() const { return sample; }
};

// Bytes (or UTF-8 text) after their varint length, which is at most `max` and at least `min`.
template <typename Container>
struct VarBytes {
  const char* lengthWhat;
  uint64_t max;
  uint64_t min = 0;

  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, const Container& v) const {
    Varint{}.Write(w, static_cast<uint64_t>(v.size()));
    w.Raw(std::span(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Container& v, const char* what) const {
    uint64_t n = 0;
    if (!Varint{max}.Read(r, n, lengthWhat)) return false;
    if (n < min) return r.Fail(std::string(what) + " is empty");
    std::span<const uint8_t> bytes;
    if (!r.View(static_cast<size_t>(n), bytes, what)) return false;
    v.assign(reinterpret_cast<const typename Container::value_type*>(bytes.data()),
             reinterpret_cast<const typename Container::value_type*>(bytes.data()) + bytes.size());
    return true;
  }
  Container Sample() const {
    Container c;
    for (char ch : std::string_view("Paddle")) c.push_back(static_cast<typename Container::value_type>(ch));
    return c;
  }
};

// A role as one byte (0 none, 1 authority, 2 observer); `allowNone` says whether 0 is valid.
struct RoleField {
  bool allowNone = true;

  template <std::endian O>
  void Write(engine::ByteWriter<O>& w, Role role) const {
    w.U8(static_cast<uint8_t>(role));
  }
  template <std::endian O>
  bool Read(engine::ByteReader<O>& r, Role& role, const char* what) const {
    const size_t at = r.Offset();
    uint8_t v = 0;
    if (!r.U8(v, what)) return false;
    if (v > 2 || (!allowNone && v == 0))
      return r.Fail("role " + std::to_string(v) + " at offset " + std::to_string(at) + " is not valid");
    role = static_cast<Role>(v);
    return true;
  }
  Role Sample() const { return Role::Observer; }
};

struct RoleEntryFields {
  static constexpr auto Fields() {
    return std::tuple{engine::wire::Field{"a role holder", &RoleEntry::peer, PeerField{}},
                      engine::wire::Field{"a role", &RoleEntry::role, RoleField{false}}};
  }
};

// One record kind's description. kGroup: the record names a group; kItem: and an item of it;
// kOwnGroup: the group must be one of the sender's spawned objects.
template <RecordKind Kind>
struct RecordLayout;

template <RecordKind Kind, bool Group, bool Item>
struct RecordHead {
  static constexpr RecordKind kKind = Kind;
  static constexpr bool kGroup = Group;
  static constexpr bool kItem = Item;
  static constexpr bool kOwnGroup = Kind == RecordKind::Spawn;
  static constexpr auto Fields() { return std::tuple{}; }  // a kind with no body
};

template <>
struct RecordLayout<RecordKind::Value> : RecordHead<RecordKind::Value, true, true> {
  static constexpr const char* kName = "Value";
  static constexpr auto Fields() {
    return std::tuple{
        engine::wire::Field{"the version", &ReplicationRecord::number, Varint{}},
        engine::wire::Field{"the value", &ReplicationRecord::bytes,
                            VarBytes<std::vector<uint8_t>>{"the value length", kMaxReplicationValueBytes}}};
  }
};
template <>
struct RecordLayout<RecordKind::Clear> : RecordHead<RecordKind::Clear, true, true> {
  static constexpr const char* kName = "Clear";
  static constexpr auto Fields() {
    return std::tuple{engine::wire::Field{"the version", &ReplicationRecord::number, Varint{}}};
  }
};
template <>
struct RecordLayout<RecordKind::Stream> : RecordHead<RecordKind::Stream, true, true> {
  static constexpr const char* kName = "Stream";
  static constexpr auto Fields() {
    return std::tuple{
        engine::wire::Field{"the message", &ReplicationRecord::bytes,
                            VarBytes<std::vector<uint8_t>>{"the message length", kMaxReplicationValueBytes}}};
  }
};
template <>
struct RecordLayout<RecordKind::Pull> : RecordHead<RecordKind::Pull, true, true> {
  static constexpr const char* kName = "Pull";
};
template <>
struct RecordLayout<RecordKind::Claim> : RecordHead<RecordKind::Claim, true, true> {
  static constexpr const char* kName = "Claim";
  static constexpr auto Fields() {
    return std::tuple{engine::wire::Field{"the request number", &ReplicationRecord::number, Varint{}},
                      engine::wire::Field{"the role", &ReplicationRecord::role, RoleField{true}}};
  }
};
template <>
struct RecordLayout<RecordKind::ClaimResult> : RecordHead<RecordKind::ClaimResult, true, true> {
  static constexpr const char* kName = "ClaimResult";
  static constexpr auto Fields() {
    return std::tuple{engine::wire::Field{"the request number", &ReplicationRecord::number, Varint{}},
                      engine::wire::Field{"claim result", &ReplicationRecord::granted, engine::wire::Bool{}}};
  }
};
template <>
struct RecordLayout<RecordKind::Roles> : RecordHead<RecordKind::Roles, true, true> {
  static constexpr const char* kName = "Roles";
  static constexpr auto Fields() {
    return std::tuple{
        engine::wire::Field{"the role count", &ReplicationRecord::roles,
                            engine::wire::List<RoleEntry, Varint, engine::wire::Nested<RoleEntry, RoleEntryFields>>{
                                {kMaxRolesPerTable}, {}}}};
  }
};
template <>
struct RecordLayout<RecordKind::Spawn> : RecordHead<RecordKind::Spawn, true, false> {
  static constexpr const char* kName = "Spawn";
  static constexpr auto Fields() {
    return std::tuple{engine::wire::Field{"the template name", &ReplicationRecord::templateName,
                                          VarBytes<std::string>{"the template name length", kMaxTemplateNameBytes, 1}},
                      engine::wire::Field{"position", &ReplicationRecord::position, engine::wire::Vector{}},
                      engine::wire::Field{"rotation", &ReplicationRecord::rotation, engine::wire::Rotation{}},
                      engine::wire::Field{"the role", &ReplicationRecord::role, RoleField{true}}};
  }
};
template <>
struct RecordLayout<RecordKind::Despawn> : RecordHead<RecordKind::Despawn, true, false> {
  static constexpr const char* kName = "Despawn";
};
template <>
struct RecordLayout<RecordKind::Hello> : RecordHead<RecordKind::Hello, false, false> {
  static constexpr const char* kName = "Hello";
};

// Every kind, in kind order from 1.
using ReplicationRecordLayouts =
    std::tuple<RecordLayout<RecordKind::Value>, RecordLayout<RecordKind::Clear>, RecordLayout<RecordKind::Stream>,
               RecordLayout<RecordKind::Pull>, RecordLayout<RecordKind::Claim>, RecordLayout<RecordKind::ClaimResult>,
               RecordLayout<RecordKind::Roles>, RecordLayout<RecordKind::Spawn>, RecordLayout<RecordKind::Despawn>,
               RecordLayout<RecordKind::Hello>>;

// Calls `f(layout)` with the layout of `kind`; false when no kind has that number.
template <typename F>
bool WithRecordLayout(uint8_t kind, F&& f) {
  return std::apply(
      [&](auto... layout) {
        return ((static_cast<uint8_t>(decltype(layout)::kKind) == kind ? (f(layout), true) : false) || ...);
      },
      ReplicationRecordLayouts{});
}

}  // namespace arplatform::net
