/*
 * Turns lists of replication records into message bytes and back. A message is one version byte
 * followed by records, each a head byte, then the group, the item and the kind's own fields where
 * its layout has them. Encoder and decoder take these layouts from WithRecordLayout, which keeps
 * the two in step. Both need the sending peer, because a group it spawned is written without its
 * origin.
 */
#include "arplatform/net/replication_codec.h"

#include <stdexcept>

#include "arplatform/net/replication_records.h"
#include "engine/core/byte_io.h"

namespace arplatform::net {

namespace {

// Stored in bits 4 and 5 of the head byte, above the kind in the low four. A Claim (5) for a group
// spawned by a third peer has the head 0x25.
enum class GroupForm : uint8_t { Named = 0, SenderSpawned = 1, OtherSpawned = 2 };

// Holds the sender by reference, so the peer must outlive the reader. The first failure's text is
// kept in the byte reader and fetched through error().
class RecordReader {
 public:
  RecordReader(std::span<const uint8_t> bytes, const Peer& sender) : _r(bytes), _sender(sender) {}

  // Reads past the version byte instead of cutting it off, so offsets in error texts count from
  // the start of the message and the first record is at 1.
  void SkipVersion() {
    uint8_t v = 0;
    _r.U8(v);
  }
  bool Done() const { return _r.Remaining() == 0; }
  const std::string& error() const { return _r.Error(); }

  // Expects a freshly made record and at least one unread byte. On false the record may be partly
  // filled and must be dropped.
  bool Read(ReplicationRecord& rec) {
    const size_t at = _r.Offset();
    uint8_t head = 0;
    _r.U8(head, "a record head");
    const uint8_t kind = head & 0x0F;
    const uint8_t form = (head >> 4) & 0x03;
    if ((head & 0xC0) != 0) return _r.Fail("record head at offset " + std::to_string(at) + " has reserved bits set");
    bool ok = false;
    // The result says only whether the kind has a layout. Whether its fields were readable is in
    // ok, which stays false when the lambda returns early.
    const bool known = WithRecordLayout(kind, [&](auto layout) {
      using Layout = decltype(layout);
      rec.kind = Layout::kKind;
      if constexpr (!Layout::kGroup) {
        // The encoder writes form 0 for kinds without a group. Accepting another value would give
        // one record two encodings.
        if (form != 0)
          return void(ok = _r.Fail(std::string("a ") + Layout::kName + " record at offset " + std::to_string(at) +
                                   " names a group"));
      } else if (!ReadGroup(static_cast<GroupForm>(form), rec.group, at)) {
        return;
      }
      if constexpr (Layout::kOwnGroup) {
        // A named group has an empty origin, so this turns it away as well as a group of another
        // peer.
        if (rec.group.origin != _sender) return void(ok = _r.Fail("a spawn names a group of another peer"));
      }
      if constexpr (Layout::kItem) {
        if (!_r.U32(rec.item, "the item id")) return;
      }
      ok = engine::wire::ReadFieldsAs<Layout>(_r, rec);
    });
    if (!known) return _r.Fail("unknown record kind " + std::to_string(kind) + " at offset " + std::to_string(at));
    return ok;
  }

 private:
  bool ReadGroup(GroupForm form, GroupId& g, size_t at) {
    switch (form) {
      case GroupForm::Named:
        // The origin is left untouched and stays empty only because the caller passes a new
        // record.
        return Varint{}.Read(_r, g.number, "the group number");
      case GroupForm::SenderSpawned:
        g.origin = _sender;
        return Varint{}.Read(_r, g.number, "the spawn counter");
      case GroupForm::OtherSpawned:
        if (!PeerField{}.Read(_r, g.origin, "the spawning peer")) return false;
        // The sender's own group has a shorter form and an empty origin means a named group, so
        // either one here would be a second spelling of the same group.
        if (g.origin.IsEmpty() || g.origin == _sender)
          return _r.Fail(
              "group at offset " + std::to_string(at) + " names " +
              (g.origin.IsEmpty() ? std::string("an empty peer") : std::string("the sender in the long form")));
        return Varint{}.Read(_r, g.number, "the spawn counter");
    }
    // The form has two bits, so 3 is the only value that gets here.
    return _r.Fail("unknown group form 3 at offset " + std::to_string(at));
  }

  engine::BigEndianReader _r;
  const Peer& _sender;
};

}  // namespace

const char* RoleName(Role role) {
  switch (role) {
    case Role::None:
      return "None";
    case Role::Authority:
      return "Authority";
    case Role::Observer:
      return "Observer";
  }
  return "?";
}

const char* RecordKindName(RecordKind kind) {
  // Stays as it is when the kind has no layout, since the lambda is then not called.
  const char* name = "?";
  WithRecordLayout(static_cast<uint8_t>(kind), [&](auto layout) { name = decltype(layout)::kName; });
  return name;
}

std::string GroupId::ToString() const {
  if (!IsSpawned()) return std::to_string(number);
  return origin.ToString(6) + "/" + std::to_string(number);
}

ItemId ItemIdOf(std::string_view identifier) {
  uint32_t h = 2166136261u;
  for (char c : identifier) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and peers on
    // different platforms would get different ids for the same text.
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// Compares members the kind does not use as well. A stray value in one of them is not encoded, so
// such a record differs from its decoded copy.
bool ReplicationRecord::operator==(const ReplicationRecord& o) const {
  return kind == o.kind && group == o.group && item == o.item && number == o.number && bytes == o.bytes &&
         role == o.role && granted == o.granted && roles == o.roles && templateName == o.templateName &&
         position == o.position && rotation == o.rotation;
}

void BeginReplicationMessage(std::vector<uint8_t>& out) { out.push_back(kReplicationVersion); }

void EncodeReplicationRecord(const ReplicationRecord& rec, const Peer& sender, std::vector<uint8_t>& out) {
  engine::BigEndianWriter w(out);
  // For a kind without a layout the lambda does not run, so nothing has been appended when the
  // exception is thrown.
  const bool known = WithRecordLayout(static_cast<uint8_t>(rec.kind), [&](auto layout) {
    using Layout = decltype(layout);
    GroupForm form = GroupForm::Named;
    if (Layout::kGroup && rec.group.IsSpawned())
      form = rec.group.origin == sender ? GroupForm::SenderSpawned : GroupForm::OtherSpawned;
    w.U8(static_cast<uint8_t>(static_cast<uint8_t>(rec.kind) | (static_cast<uint8_t>(form) << 4)));
    if constexpr (Layout::kGroup) {
      if (form == GroupForm::OtherSpawned) PeerField{}.Write(w, rec.group.origin);
      Varint{}.Write(w, rec.group.number);
    }
    if constexpr (Layout::kItem) w.U32(rec.item);
    engine::wire::WriteFieldsAs<Layout>(w, rec);
  });
  // Records are made by this program, so a kind without a layout is a fault here, not bad input.
  if (!known)
    throw std::logic_error("a replication record of kind " + std::to_string(static_cast<int>(rec.kind)) +
                           ", which has no layout");
}

// An empty list gives the version byte alone, which DecodeReplicationMessage refuses.
std::vector<uint8_t> EncodeReplicationMessage(std::span<const ReplicationRecord> records, const Peer& sender) {
  std::vector<uint8_t> out;
  BeginReplicationMessage(out);
  for (const auto& r : records) EncodeReplicationRecord(r, sender, out);
  return out;
}

// All or nothing: when a later record is bad, the good ones before it are dropped and only the
// error is returned.
Decoded<std::vector<ReplicationRecord>> DecodeReplicationMessage(std::span<const uint8_t> bytes, const Peer& sender) {
  Decoded<std::vector<ReplicationRecord>> result;
  if (bytes.empty()) {
    result.error = "empty message";
    return result;
  }
  if (bytes[0] != kReplicationVersion) {
    result.error = "unknown replication version " + std::to_string(bytes[0]);
    return result;
  }
  if (bytes.size() == 1) {
    result.error = "a message without records";
    return result;
  }
  RecordReader reader(bytes, sender);
  reader.SkipVersion();
  std::vector<ReplicationRecord> records;
  // Ends for any input, because each successful Read consumes at least the head byte.
  while (!reader.Done()) {
    ReplicationRecord rec;
    if (!reader.Read(rec)) {
      result.error = reader.error();
      return result;
    }
    records.push_back(std::move(rec));
  }
  result.message = std::move(records);
  return result;
}

}  // namespace arplatform::net
