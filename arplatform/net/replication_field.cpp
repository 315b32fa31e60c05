#include "arplatform/net/replication_field.h"

#include "arplatform/net/replication_authority.h"
#include "arplatform/net/replication_session.h"

namespace arplatform::net {

FieldItem::FieldItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor)
    : ReplicatedItem(group, std::move(identifier), descriptor) {}

bool FieldItem::SetLocal(std::optional<std::vector<uint8_t>> bytes) {
  if (bytes && bytes->size() > kMaxReplicationValueBytes) {
    log().Error("Replication: \"" + identifier() + "\" refused a value of " + std::to_string(bytes->size()) +
                " bytes (the limit is " + std::to_string(kMaxReplicationValueBytes) + ")");
    return false;
  }
  if (!MaySend()) {
    log().Warning("Replication: \"" + identifier() + "\" was not set: this peer does not hold its authority");
    return false;
  }
  _bytes = std::move(bytes);
  ++_version;
  _writer = session()->Self();
  MarkDirty();
  return true;
}

ReplicationRecord FieldItem::CurrentRecord() const {
  ReplicationRecord r = NewRecord(_bytes ? RecordKind::Value : RecordKind::Clear);
  r.number = _version;
  if (_bytes) r.bytes = *_bytes;
  return r;
}

void FieldItem::WriteDirty() {
  if (!MaySend()) return;
  Queue(CurrentRecord(), descriptor().channel);
  _settle = !IsReliable(descriptor().channel);
  _wrote = true;
}

void FieldItem::AfterFlush() {
  // The first flush after an unreliable value that did not change again repeats it reliably.
  if (_settle && !_wrote && MaySend()) {
    Queue(CurrentRecord(), Channel::ReliableUnordered);
    _settle = false;
  }
  _wrote = false;
}

void FieldItem::Receive(const ReplicationRecord& record, const Peer& sender) {
  if (record.kind != RecordKind::Value && record.kind != RecordKind::Clear)
    return LogDrop("a record", sender, std::string("a field takes no ") + RecordKindName(record.kind));
  if (!AcceptsFrom(sender)) {
    // Before this peer knows who holds the authority, a value may overtake the role table; the
    // field asks again once the authority is known (OnAuthorityChanged), so this is no forgery.
    const auto* auth = Authority();
    if (auth != nullptr && auth->AuthorityPeer().IsEmpty()) return;
    return LogDrop("a value", sender, "it is not the authority");
  }
  const bool newer = record.number > _version || (record.number == _version && _writer < sender);
  if (!newer) return;  // stale, or a repeat of what this peer has
  std::optional<std::vector<uint8_t>> incoming;
  if (record.kind == RecordKind::Value) incoming = record.bytes;
  std::string error;
  if (!IsValid(incoming, error)) return LogDrop("a value", sender, error);
  // State first, notification last: a handler that sets the field again starts from this value.
  _version = record.number;
  _writer = sender;
  _bytes = std::move(incoming);
  ApplyRemote(_bytes);
}

void FieldItem::OnPulled(const Peer& from) {
  // The authority answers for authority-to-observers fields, the last writer for the others.
  if (_writer.IsEmpty() || !MaySend()) return;
  if (descriptor().direction == DataDescriptor::Direction::AnyToAny && _writer != session()->Self()) return;
  Queue(CurrentRecord(), IsReliable(descriptor().channel) ? descriptor().channel : Channel::ReliableOrdered, {from});
}

void FieldItem::OnAuthorityChanged() {
  if (!MaySend()) QueuePull();
}

}  // namespace arplatform::net
