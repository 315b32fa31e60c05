#include "arplatform/net/replication_codec.h"

#include <cmath>

#include "engine/core/byte_io.h"

namespace arplatform::net {

namespace {

enum class GroupForm : uint8_t { Named = 0, SenderSpawned = 1, OtherSpawned = 2 };

bool HasGroup(RecordKind kind) { return kind != RecordKind::Hello; }
bool HasItem(RecordKind kind) { return kind >= RecordKind::Value && kind <= RecordKind::Roles; }

void Varint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Reads an unsigned LEB128 number in its shortest form.
bool ReadVarint(engine::BigEndianReader& r, uint64_t& v, const char* what, std::string& error) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const size_t at = r.Offset();
    uint8_t b = 0;
    if (!r.U8(b)) {
      error = std::string("truncated: ") + what + " ends at offset " + std::to_string(at);
      return false;
    }
    if (shift == 63 && b > 1) break;
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      if (b == 0 && shift > 0) {
        error = std::string(what) + " at offset " + std::to_string(at) + " is not in its shortest form";
        return false;
      }
      return true;
    }
  }
  error = std::string(what) + " at offset " + std::to_string(r.Offset()) + " does not fit 64 bits";
  return false;
}

void WriteRecordBody(const ReplicationRecord& rec, std::vector<uint8_t>& out) {
  engine::BigEndianWriter w(out);
  if (HasItem(rec.kind)) w.U32(rec.item);
  switch (rec.kind) {
    case RecordKind::Value:
      Varint(out, rec.number);
      Varint(out, rec.bytes.size());
      w.Raw(rec.bytes);
      break;
    case RecordKind::Clear: Varint(out, rec.number); break;
    case RecordKind::Stream:
      Varint(out, rec.bytes.size());
      w.Raw(rec.bytes);
      break;
    case RecordKind::Claim:
      Varint(out, rec.number);
      w.U8(static_cast<uint8_t>(rec.role));
      break;
    case RecordKind::ClaimResult:
      Varint(out, rec.number);
      w.U8(rec.granted ? 1 : 0);
      break;
    case RecordKind::Roles:
      Varint(out, rec.roles.size());
      for (const auto& e : rec.roles) {
        w.Id(e.peer.Identifier);
        w.U8(static_cast<uint8_t>(e.role));
      }
      break;
    case RecordKind::Spawn:
      Varint(out, rec.templateName.size());
      w.Raw(rec.templateName);
      for (float f : {rec.position.x, rec.position.y, rec.position.z}) w.F32(f);
      for (float f : {rec.rotation.x, rec.rotation.y, rec.rotation.z, rec.rotation.w}) w.F32(f);
      w.U8(static_cast<uint8_t>(rec.role));
      break;
    case RecordKind::Pull:
    case RecordKind::Despawn:
    case RecordKind::Hello: break;
  }
}

class RecordReader {
 public:
  RecordReader(std::span<const uint8_t> bytes, const Peer& sender) : _r(bytes), _sender(sender) {}

  void SkipVersion() {
    uint8_t v = 0;
    _r.U8(v);
  }
  bool Done() const { return _r.Remaining() == 0; }
  const std::string& error() const { return _error; }

  bool Read(ReplicationRecord& rec) {
    const size_t at = _r.Offset();
    uint8_t head = 0;
    _r.U8(head);
    const uint8_t kind = head & 0x0F;
    const uint8_t form = (head >> 4) & 0x03;
    if ((head & 0xC0) != 0) return Fail("record head at offset " + std::to_string(at) + " has reserved bits set");
    if (kind < 1 || kind > static_cast<uint8_t>(RecordKind::Hello))
      return Fail("unknown record kind " + std::to_string(kind) + " at offset " + std::to_string(at));
    rec.kind = static_cast<RecordKind>(kind);
    if (!HasGroup(rec.kind)) {
      if (form != 0) return Fail("a Hello record at offset " + std::to_string(at) + " names a group");
    } else if (!ReadGroup(static_cast<GroupForm>(form), rec.group, at)) {
      return false;
    }
    if (HasItem(rec.kind) && !Check(_r.U32(rec.item, "the item id"))) return false;
    return ReadBody(rec);
  }

 private:
  bool Fail(std::string e) {
    if (_error.empty()) _error = std::move(e);
    return false;
  }
  bool Check(bool ok) { return ok || Fail(_r.Error()); }
  bool Var(uint64_t& v, const char* what) {
    std::string e;
    return ReadVarint(_r, v, what, e) || Fail(e);
  }
  bool Length(size_t& n, size_t max, const char* what) {
    uint64_t v = 0;
    if (!Var(v, what)) return false;
    if (v > max) return Fail(std::string(what) + " " + std::to_string(v) + " is above the limit of " + std::to_string(max));
    n = static_cast<size_t>(v);
    return true;
  }
  bool Float(float& f, const char* what) {
    if (!Check(_r.F32(f, what))) return false;
    return std::isfinite(f) || Fail(std::string(what) + " is not a finite number");
  }

  bool ReadGroup(GroupForm form, GroupId& g, size_t at) {
    switch (form) {
      case GroupForm::Named: return Var(g.number, "the group number");
      case GroupForm::SenderSpawned:
        g.origin = _sender;
        return Var(g.number, "the spawn counter");
      case GroupForm::OtherSpawned:
        if (!Check(_r.Id(g.origin.Identifier, "the spawning peer"))) return false;
        if (g.origin.IsEmpty() || g.origin == _sender)
          return Fail("group at offset " + std::to_string(at) + " names " +
                      (g.origin.IsEmpty() ? std::string("an empty peer") : std::string("the sender in the long form")));
        return Var(g.number, "the spawn counter");
    }
    return Fail("unknown group form 3 at offset " + std::to_string(at));
  }

  bool ReadRole(Role& role, bool allowNone) {
    uint8_t v = 0;
    const size_t at = _r.Offset();
    if (!Check(_r.U8(v))) return false;
    if (v > 2 || (!allowNone && v == 0)) return Fail("role " + std::to_string(v) + " at offset " + std::to_string(at) + " is not valid");
    role = static_cast<Role>(v);
    return true;
  }

  bool ReadBody(ReplicationRecord& rec) {
    size_t n = 0;
    switch (rec.kind) {
      case RecordKind::Value:
        return Var(rec.number, "the version") && Length(n, kMaxReplicationValueBytes, "the value length") &&
               Check(_r.Raw(n, rec.bytes, "the value"));
      case RecordKind::Clear: return Var(rec.number, "the version");
      case RecordKind::Stream:
        return Length(n, kMaxReplicationValueBytes, "the message length") && Check(_r.Raw(n, rec.bytes, "the message"));
      case RecordKind::Claim: return Var(rec.number, "the request number") && ReadRole(rec.role, true);
      case RecordKind::ClaimResult: {
        uint8_t g = 0;
        if (!Var(rec.number, "the request number") || !Check(_r.U8(g))) return false;
        if (g > 1) return Fail("claim result " + std::to_string(g) + " is neither 0 nor 1");
        rec.granted = g == 1;
        return true;
      }
      case RecordKind::Roles:
        if (!Length(n, kMaxRolesPerTable, "the role count")) return false;
        rec.roles.resize(n);
        for (auto& e : rec.roles) {
          if (!Check(_r.Id(e.peer.Identifier, "a role holder")) || !ReadRole(e.role, false)) return false;
        }
        return true;
      case RecordKind::Spawn:
        if (rec.group.origin != _sender) return Fail("a spawn names a group of another peer");
        if (!Length(n, kMaxTemplateNameBytes, "the template name length")) return false;
        if (n == 0) return Fail("the template name is empty");
        return Check(_r.Text(n, rec.templateName, "the template name")) && Float(rec.position.x, "position x") &&
               Float(rec.position.y, "position y") && Float(rec.position.z, "position z") &&
               Float(rec.rotation.x, "rotation x") && Float(rec.rotation.y, "rotation y") &&
               Float(rec.rotation.z, "rotation z") && Float(rec.rotation.w, "rotation w") && ReadRole(rec.role, true);
      case RecordKind::Pull:
      case RecordKind::Despawn:
      case RecordKind::Hello: return true;
    }
    return false;
  }

  engine::BigEndianReader _r;
  const Peer& _sender;
  std::string _error;
};

}  // namespace

const char* RoleName(Role role) {
  switch (role) {
    case Role::None: return "None";
    case Role::Authority: return "Authority";
    case Role::Observer: return "Observer";
  }
  return "?";
}

const char* RecordKindName(RecordKind kind) {
  static const char* const names[] = {"?",     "Value", "Clear",   "Stream",  "Pull", "Claim",
                                      "ClaimResult", "Roles", "Spawn", "Despawn", "Hello"};
  const auto k = static_cast<size_t>(kind);
  return k < std::size(names) ? names[k] : "?";
}

std::string GroupId::ToString() const {
  if (!IsSpawned()) return std::to_string(number);
  return origin.ToString(6) + "/" + std::to_string(number);
}

ItemId ItemIdOf(std::string_view identifier) {
  uint32_t h = 2166136261u;
  for (char c : identifier) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

bool ReplicationRecord::operator==(const ReplicationRecord& o) const {
  return kind == o.kind && group == o.group && item == o.item && number == o.number && bytes == o.bytes &&
         role == o.role && granted == o.granted && roles == o.roles && templateName == o.templateName &&
         position == o.position && rotation == o.rotation;
}

void BeginReplicationMessage(std::vector<uint8_t>& out) { out.push_back(kReplicationVersion); }

void EncodeReplicationRecord(const ReplicationRecord& rec, const Peer& sender, std::vector<uint8_t>& out) {
  GroupForm form = GroupForm::Named;
  if (HasGroup(rec.kind) && rec.group.IsSpawned())
    form = rec.group.origin == sender ? GroupForm::SenderSpawned : GroupForm::OtherSpawned;
  out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(rec.kind) | (static_cast<uint8_t>(form) << 4)));
  if (HasGroup(rec.kind)) {
    if (form == GroupForm::OtherSpawned) engine::BigEndianWriter(out).Id(rec.group.origin.Identifier);
    Varint(out, rec.group.number);
  }
  WriteRecordBody(rec, out);
}

std::vector<uint8_t> EncodeReplicationMessage(std::span<const ReplicationRecord> records, const Peer& sender) {
  std::vector<uint8_t> out;
  BeginReplicationMessage(out);
  for (const auto& r : records) EncodeReplicationRecord(r, sender, out);
  return out;
}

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
