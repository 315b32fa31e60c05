// A network group: the replicated items that belong together (one game's state, one spawned
// object), identified by a number that is the same on every peer. Made and owned by its
// ReplicationSession (CreateGroup); a pointer to it stays valid until RemoveGroup or the
// session's destruction, which detach the group's items.
#pragma once

#include <vector>

#include "arplatform/net/replication_codec.h"

namespace arplatform::net {

class ReplicatedItem;
class ReplicationSession;

class NetworkGroup {
 public:
  NetworkGroup(ReplicationSession& session, GroupId id) : _session(&session), _id(id) {}
  ~NetworkGroup();
  NetworkGroup(const NetworkGroup&) = delete;
  NetworkGroup& operator=(const NetworkGroup&) = delete;

  const GroupId& id() const { return _id; }
  ReplicationSession& session() const { return *_session; }
  // The item with that id; null when none is registered.
  ReplicatedItem* Find(ItemId id) const;
  const std::vector<ReplicatedItem*>& items() const { return _items; }

 private:
  friend class ReplicatedItem;
  friend class ReplicationSession;
  friend class GreedyAuthorityReplicator;
  // Throws std::invalid_argument when an item with the same id is registered.
  void Register(ReplicatedItem& item);
  void Unregister(ReplicatedItem& item);
  void AuthorityChanged(ItemId authority);

  ReplicationSession* _session;
  GroupId _id;
  std::vector<ReplicatedItem*> _items;  // registration order
};

}  // namespace arplatform::net
