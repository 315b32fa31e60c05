// The replication wire format: the records that replication sessions exchange inside the
// payload of one platform message of the session's tag (byte layout in docs/replication.md).
// Decoding is strict and total: any byte string gives either the records or an error text that
// says what was wrong and at which offset; it never throws or reads out of bounds. There is
// exactly one encoding of each list of records, so decode then encode gives the same bytes.
//
// Group references depend on who sends: a group spawned by the sender is written by its counter
// alone, so the encoder needs the sending peer and the decoder the stamped sender.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arplatform/net/frame_codec.h"
#include "arplatform/net/peer.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"

namespace arplatform::net {

inline constexpr uint8_t kReplicationVersion = 1;
inline constexpr size_t kMaxReplicationValueBytes = 16 * 1024;  // a field value or stream message
inline constexpr size_t kMaxTemplateNameBytes = 256;
inline constexpr size_t kMaxRolesPerTable = 64;  // the backend's peers per session
// Flush starts a new message before one would grow past this many bytes.
inline constexpr size_t kReplicationMessageBytes = 32 * 1024;

// The roles of an authority replicator. Numbers are the wire values.
enum class Role : uint8_t { None = 0, Authority = 1, Observer = 2 };
const char* RoleName(Role role);

// A network group: a number chosen by the application (empty origin), or a group made for a
// spawned object, numbered by its spawning peer.
struct GroupId {
  Peer origin;
  uint64_t number = 0;
  bool IsSpawned() const { return !origin.IsEmpty(); }
  std::string ToString() const;
  bool operator==(const GroupId&) const = default;
  auto operator<=>(const GroupId&) const = default;
};

// Items are named by text on every peer and by the 32-bit FNV-1a hash of that text on the wire.
using ItemId = uint32_t;
ItemId ItemIdOf(std::string_view identifier);

enum class RecordKind : uint8_t {
  Value = 1,        // group, item, version, bytes: a field's new value
  Clear = 2,        // group, item, version: a field's value became absent
  Stream = 3,       // group, item, bytes: one message of a stream
  Pull = 4,         // group, item: the sender asks for the item's current state
  Claim = 5,        // group, item, request, role: asks the session host for a role
  ClaimResult = 6,  // group, item, request, granted: the host's answer
  Roles = 7,        // group, item, roles: the host's table of who holds which role
  Spawn = 8,        // group, template, position, rotation, role: an object spawned by the sender
  Despawn = 9,      // group: the sender's spawned object is gone
  Hello = 10,       // nothing: a new replication session asks for every peer's spawned objects
};
const char* RecordKindName(RecordKind kind);

struct RoleEntry {
  Peer peer;
  Role role = Role::None;
  bool operator==(const RoleEntry&) const = default;
};

// One record; which members are used depends on the kind (see RecordKind).
struct ReplicationRecord {
  RecordKind kind = RecordKind::Value;
  GroupId group;
  ItemId item = 0;
  uint64_t number = 0;  // Value, Clear: version; Claim, ClaimResult: request number
  std::vector<uint8_t> bytes;  // Value, Stream
  Role role = Role::None;      // Claim, Spawn
  bool granted = false;        // ClaimResult
  std::vector<RoleEntry> roles;  // Roles
  std::string templateName;      // Spawn
  engine::Vector3 position;      // Spawn
  engine::Quaternion rotation;   // Spawn

  bool operator==(const ReplicationRecord&) const;
};

// Appends one record to `out` (which starts with the version byte; see BeginReplicationMessage).
// `sender` is the peer the message will be sent from. A kind without a layout
// (replication_records.h) throws std::logic_error.
void EncodeReplicationRecord(const ReplicationRecord& record, const Peer& sender, std::vector<uint8_t>& out);
void BeginReplicationMessage(std::vector<uint8_t>& out);
std::vector<uint8_t> EncodeReplicationMessage(std::span<const ReplicationRecord> records, const Peer& sender);

// The records of a message from `sender`, or the reason it was refused.
Decoded<std::vector<ReplicationRecord>> DecodeReplicationMessage(std::span<const uint8_t> bytes, const Peer& sender);

}  // namespace arplatform::net
