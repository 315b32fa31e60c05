// The base of everything that replicates inside a network group (authority replicators,
// networked fields, message streams, transform replicators), and the data descriptor that
// says who may send an item's data and on which channel.
//
// An item registers itself in its group when constructed and leaves it when destroyed; its
// identifier text must be the same on every peer and unique in the group. When the group is
// removed (or its session destroyed) first, the item is detached: it keeps its last state and
// sends and receives nothing more. Main-thread only, like the networking session.
#pragma once

#include <string>
#include <vector>

#include "arplatform/net/channel.h"
#include "arplatform/net/peer.h"
#include "arplatform/net/replication_codec.h"
#include "engine/core/log.h"

namespace arplatform::net {

class NetworkGroup;
class ReplicationSession;
class GreedyAuthorityReplicator;

// Who sends an item's data and who receives it, and the channel it travels on.
struct DataDescriptor {
  enum class Direction : uint8_t {
    AuthorityToObservers,  // only the peer holding the authority role sends; everyone else receives
    AnyToAny,              // every peer sends and receives
  };
  Direction direction = Direction::AnyToAny;
  Channel channel = Channel::ReliableOrdered;
  ItemId authority = 0;  // AuthorityToObservers: the authority replicator of the item's group

  static DataDescriptor AnyToAny(Channel channel) { return {Direction::AnyToAny, channel, 0}; }
};

class ReplicatedItem {
 public:
  ReplicatedItem(NetworkGroup& group, std::string identifier, DataDescriptor descriptor);
  virtual ~ReplicatedItem();
  ReplicatedItem(const ReplicatedItem&) = delete;
  ReplicatedItem& operator=(const ReplicatedItem&) = delete;

  const std::string& identifier() const { return _identifier; }
  ItemId id() const { return _id; }
  const DataDescriptor& descriptor() const { return _descriptor; }
  // Null once the group has been removed.
  NetworkGroup* group() const { return _group; }
  // Whether this peer may send the item's data now (AuthorityToObservers: it holds the authority).
  bool MaySend() const;

 protected:
  friend class NetworkGroup;
  friend class ReplicationSession;

  // A record for this item from `sender` (never this peer).
  virtual void Receive(const ReplicationRecord& record, const Peer& sender) = 0;
  // Before a flush: sample what the item follows (a transform) and mark it dirty if it changed.
  virtual void Poll() {}
  // During a flush, when marked dirty: queue what changed.
  virtual void WriteDirty() {}
  // At the end of every flush, after WriteDirty.
  virtual void AfterFlush() {}
  // `from` asks for the item's current state (it has just made the item, joined or learned of
  // a new authority).
  virtual void OnPulled(const Peer&) {}
  virtual void OnPeerRemoved(const Peer&) {}
  // The holder of the authority role in the descriptor's replicator changed.
  virtual void OnAuthorityChanged() {}

  void MarkDirty();
  void Queue(ReplicationRecord record, Channel channel, std::vector<Peer> recipients = {});
  // Asks every other peer for this item's current state.
  void QueuePull();
  // True when `sender` may have sent data for this item under its descriptor.
  bool AcceptsFrom(const Peer& sender) const;
  // The authority replicator named by the descriptor; null when absent.
  const GreedyAuthorityReplicator* Authority() const;
  ReplicationSession* session() const;
  engine::Log& log() const;
  // The record kind and group of this item filled in.
  ReplicationRecord NewRecord(RecordKind kind) const;
  // One line "Replication: dropped ... of "<identifier>" from <peer>: <why>".
  void LogDrop(const char* what, const Peer& sender, const std::string& why) const;

 private:
  NetworkGroup* _group;
  std::string _identifier;
  ItemId _id;
  DataDescriptor _descriptor;
  bool _dirty = false;
};

}  // namespace arplatform::net
