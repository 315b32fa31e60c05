/*
 * Sends one-off stream messages to chosen peers and checks those that arrive. SendBytes filters
 * the recipients and queues the message; Receive tests kind and sender before the typed Deliver
 * sees the bytes.
 */
#include "arplatform/net/replication_stream.h"

#include <algorithm>

#include "arplatform/net/replication_session.h"

namespace arplatform::net {

StreamItem::StreamItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor)
    : ReplicatedItem(group, std::move(identifier), descriptor) {}

bool StreamItem::SendBytes(std::vector<uint8_t> bytes, std::span<const Peer> recipients) {
  if (bytes.size() > kMaxReplicationValueBytes) {
    log().Error("Replication: \"" + identifier() + "\" refused a message of " + std::to_string(bytes.size()) +
                " bytes (the limit is " + std::to_string(kMaxReplicationValueBytes) + ")");
    return false;
  }
  if (!MaySend()) {
    log().Warning("Replication: \"" + identifier() + "\" sent nothing: this peer does not hold its authority");
    return false;
  }
  const Peer self = session()->Self();
  std::vector<Peer> to;
  // Leaves out this peer, empty peers and repeats: {self, A, A} becomes {A}.
  for (const Peer& p : recipients)
    if (p != self && !p.IsEmpty() && std::find(to.begin(), to.end(), p) == to.end()) to.push_back(p);
  // Having nobody to send to counts as success, so callers need not check the list first.
  if (to.empty()) return true;
  ReplicationRecord r = NewRecord(RecordKind::Stream);
  r.bytes = std::move(bytes);
  Queue(std::move(r), descriptor().channel, std::move(to));
  return true;
}

void StreamItem::Receive(const ReplicationRecord& record, const Peer& sender) {
  if (record.kind != RecordKind::Stream)
    return LogDrop("a record", sender, std::string("a stream takes no ") + RecordKindName(record.kind));
  // The sender's own MaySend check binds only that peer, so the authority rule is enforced again
  // here.
  if (!AcceptsFrom(sender)) return LogDrop("a message", sender, "it is not the authority");
  std::string error;
  if (!Deliver(record.bytes, sender, error)) LogDrop("a message", sender, error);
}

}  // namespace arplatform::net
