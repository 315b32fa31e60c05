// Message streams: one-off messages of a type inside a network group (a paddle hit, a chat
// line), sent to a list of peers and raised at each receiver. Unlike a field, nothing is kept:
// a message travels once, on the descriptor's channel, at the next flush. Receivers enforce the
// descriptor (authority-to-observers streams take messages from the authority only) and drop
// messages that do not decode as T, with a log line.
//
//   MessageStreamReplicator<engine::Vector3> hits(group, "hitMessageStream",
//                                                 DataDescriptor::AnyToAny(Channel::ReliableOrdered));
//   auto s = hits.MessageReceived().Subscribe([](const Vector3& d, const Peer& from) {...});
//   hits.SendMessage(direction, {hostPeer});
#pragma once

#include <span>
#include <string>
#include <vector>

#include "arplatform/net/replication_item.h"
#include "arplatform/net/replication_values.h"
#include "engine/core/event.h"

namespace arplatform::net {

// The typeless part of a stream.
class StreamItem : public ReplicatedItem {
 public:
  StreamItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor);

 protected:
  // Queues one message to `recipients` (this peer and non-members are skipped; an empty list
  // sends nothing). False, with a warning, when this peer may not send or the message is too big.
  bool SendBytes(std::vector<uint8_t> bytes, std::span<const Peer> recipients);
  // A message that arrived; false when `bytes` are not a valid message (`error` says why).
  virtual bool Deliver(std::span<const uint8_t> bytes, const Peer& sender, std::string& error) = 0;

  void Receive(const ReplicationRecord& record, const Peer& sender) override;
};

template <typename T>
class MessageStreamReplicator : public StreamItem {
 public:
  MessageStreamReplicator(NetworkGroup& group, std::string identifier, DataDescriptor descriptor)
      : StreamItem(group, std::move(identifier), descriptor) {}

  bool SendMessage(const T& value, std::span<const Peer> recipients) {
    std::vector<uint8_t> bytes;
    ReplicationValue<T>::Write(value, bytes);
    return SendBytes(std::move(bytes), recipients);
  }
  bool SendMessage(const T& value, std::initializer_list<Peer> recipients) {
    return SendMessage(value, std::span<const Peer>(recipients.begin(), recipients.size()));
  }
  // The message and its sender, as stamped by the backend.
  engine::Event<const T&, const Peer&>& MessageReceived() { return _received; }

 protected:
  bool Deliver(std::span<const uint8_t> bytes, const Peer& sender, std::string& error) override {
    auto value = ReplicationValue<T>::Read(bytes, error);
    if (!value) return false;
    _received.Invoke(*value, sender);
    return true;
  }

 private:
  engine::Event<const T&, const Peer&> _received;
};

}  // namespace arplatform::net
