// The greedy authority replicator: who holds which role (authority or observer) for the items
// of a group. The networking session's host arbitrates: a claim for the authority succeeds when
// nobody else holds it (first come, first served), a claim for the observer role always
// succeeds, a claim for None gives a role up. The host decides its own claims at once; other
// peers ask the host and hear back on a later frame. The host tells every peer the whole table
// after each change and when asked, and receivers take tables and answers from the host only.
// A peer that leaves loses its role everywhere; when the host leaves the session ends anyway.
//
//   GreedyAuthorityReplicator auth(group, "pongHLAPIAuth");
//   auth.TryClaimRole(isHost ? Role::Authority : Role::Observer, [] {}, [] {});
//   if (auth.LocalRole() == Role::Authority) ...
//   NetworkedField<Vector3> f(group, "f", auth.AuthToObserverDescriptor(Channel::ReliableUnordered));
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "arplatform/net/replication_item.h"
#include "engine/core/event.h"

namespace arplatform::net {

class GreedyAuthorityReplicator : public ReplicatedItem {
 public:
  GreedyAuthorityReplicator(NetworkGroup& group, std::string identifier);

  // Asks for `role`. The host answers its own claims in this call; other peers' callbacks run
  // when the host's answer arrives. Without a connection the claim fails at once.
  void TryClaimRole(Role role, std::function<void()> onSuccess = {}, std::function<void()> onFailure = {});
  Role LocalRole() const;
  Role RoleOf(const Peer& peer) const;
  std::vector<Peer> PeersWithRole(Role role) const;
  // The peer holding the authority; empty when nobody does.
  Peer AuthorityPeer() const;
  DataDescriptor AuthToObserverDescriptor(Channel channel) const {
    return {DataDescriptor::Direction::AuthorityToObservers, channel, id()};
  }
  // The own role changed (granted, given up, taken away by the host).
  engine::Event<Role>& LocalRoleChanged() { return _localRoleChanged; }

  // Spawned objects: the role the spawning peer starts with, known to every peer from the spawn.
  void SetInitialRole(const Peer& peer, Role role);

 protected:
  void Receive(const ReplicationRecord& record, const Peer& sender) override;
  void OnPulled(const Peer& from) override;
  void OnPeerRemoved(const Peer& peer) override;

 private:
  struct PendingClaim {
    Role role;
    std::function<void()> onSuccess, onFailure;
  };
  bool IsSessionHost() const;
  // Host: applies a claim; returns whether it was granted.
  bool Decide(const Peer& peer, Role role);
  void SetTable(std::map<Peer, Role> table);
  void BroadcastTable();
  ReplicationRecord TableRecord() const;

  std::map<Peer, Role> _roles;
  std::map<uint64_t, PendingClaim> _pending;
  uint64_t _nextRequest = 0;
  engine::Event<Role> _localRoleChanged;
};

}  // namespace arplatform::net
