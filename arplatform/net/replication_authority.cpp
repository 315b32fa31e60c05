/*
 * Keeps the table of which peer holds which role and settles claims against it. A claim on the
 * session host goes straight to Decide; elsewhere it travels as a Claim record to the host's
 * Receive, and the answer finds its callbacks in _pending by request number. Every change of
 * _roles passes through SetTable, which compares before and after to raise notifications. Peers
 * other than the host replace their table with the one the host sends.
 */
#include "arplatform/net/replication_authority.h"

#include "arplatform/net/replication_group.h"
#include "arplatform/net/replication_session.h"

namespace arplatform::net {

GreedyAuthorityReplicator::GreedyAuthorityReplicator(NetworkGroup& group, std::string identifier)
    : ReplicatedItem(group, std::move(identifier), DataDescriptor::AnyToAny(Channel::ReliableOrdered)) {}

bool GreedyAuthorityReplicator::IsSessionHost() const {
  auto* s = session();
  return s != nullptr && s->IsHost();
}

// A peer without an entry has the role None; Decide and SetInitialRole leave None out of the map
// instead of storing it.
Role GreedyAuthorityReplicator::RoleOf(const Peer& peer) const {
  auto it = _roles.find(peer);
  return it == _roles.end() ? Role::None : it->second;
}

Role GreedyAuthorityReplicator::LocalRole() const {
  auto* s = session();
  return s == nullptr ? Role::None : RoleOf(s->Self());
}

std::vector<Peer> GreedyAuthorityReplicator::PeersWithRole(Role role) const {
  std::vector<Peer> out;
  for (const auto& [peer, r] : _roles)
    if (r == role) out.push_back(peer);
  return out;
}

Peer GreedyAuthorityReplicator::AuthorityPeer() const {
  for (const auto& [peer, r] : _roles)
    if (r == Role::Authority) return peer;
  return {};
}

void GreedyAuthorityReplicator::SetInitialRole(const Peer& peer, Role role) {
  std::map<Peer, Role> table;
  if (role != Role::None) table[peer] = role;
  SetTable(std::move(table));
}

void GreedyAuthorityReplicator::SetTable(std::map<Peer, Role> table) {
  // Both old values must be read before _roles is replaced, since LocalRole and AuthorityPeer look
  // into it. A table equal to the current one raises nothing.
  const Role oldLocal = LocalRole();
  const Peer oldAuthority = AuthorityPeer();
  _roles = std::move(table);
  if (AuthorityPeer() != oldAuthority && group() != nullptr) group()->AuthorityChanged(id());
  if (LocalRole() != oldLocal) _localRoleChanged.Invoke(LocalRole());
}

bool GreedyAuthorityReplicator::Decide(const Peer& peer, Role role) {
  std::map<Peer, Role> table = _roles;
  if (role == Role::Authority) {
    const Peer holder = AuthorityPeer();
    // The holder may claim the authority again and is granted it. While A holds it, a claim by B
    // ends here with the table untouched.
    if (!holder.IsEmpty() && holder != peer) return false;
    table[peer] = Role::Authority;
  } else if (role == Role::Observer) {
    // A peer has a single entry, so an authority that claims Observer gives the authority up by
    // this same write.
    table[peer] = Role::Observer;
  } else {
    table.erase(peer);
  }
  // A claim that changes nothing is still granted but sends no table. SetTable must come first,
  // because BroadcastTable builds its record from _roles.
  if (table != _roles) {
    SetTable(std::move(table));
    BroadcastTable();
  }
  return true;
}

ReplicationRecord GreedyAuthorityReplicator::TableRecord() const {
  ReplicationRecord r = NewRecord(RecordKind::Roles);
  for (const auto& [peer, role] : _roles) r.roles.push_back({peer, role});
  return r;
}

void GreedyAuthorityReplicator::BroadcastTable() { Queue(TableRecord(), Channel::ReliableOrdered); }

void GreedyAuthorityReplicator::TryClaimRole(Role role, std::function<void()> onSuccess,
                                             std::function<void()> onFailure) {
  auto* s = session();
  if (s == nullptr || !s->IsConnected()) {
    log().Warning("Replication: the claim of " + std::string(RoleName(role)) + " in \"" + identifier() +
                  "\" failed: not connected");
    if (onFailure) onFailure();
    return;
  }
  if (s->IsHost()) {
    // A changed own role raises LocalRoleChanged inside Decide, ahead of onSuccess.
    const bool granted = Decide(s->Self(), role);
    if (granted && onSuccess) onSuccess();
    if (!granted && onFailure) onFailure();
    return;
  }
  const uint64_t request = ++_nextRequest;
  _pending[request] = {role, std::move(onSuccess), std::move(onFailure)};
  ReplicationRecord r = NewRecord(RecordKind::Claim);
  r.number = request;
  r.role = role;
  Queue(std::move(r), Channel::ReliableOrdered, {s->Host()});
}

void GreedyAuthorityReplicator::Receive(const ReplicationRecord& record, const Peer& sender) {
  auto* s = session();
  if (s == nullptr) return;
  switch (record.kind) {
    case RecordKind::Claim: {
      if (!s->IsHost()) return LogDrop("a claim", sender, "only the session host decides claims");
      ReplicationRecord answer = NewRecord(RecordKind::ClaimResult);
      answer.number = record.number;
      // When the claim changes the table, Decide queues the new table before this answer is
      // queued.
      answer.granted = Decide(sender, record.role);
      Queue(std::move(answer), Channel::ReliableOrdered, {sender});
      return;
    }
    case RecordKind::ClaimResult: {
      if (sender != s->Host()) return LogDrop("a claim answer", sender, "it is not the session host");
      auto it = _pending.find(record.number);
      if (it == _pending.end()) return;
      // The claim is moved out and erased before its callback runs, so the callback may start a
      // new claim, and a second answer with this number finds nothing.
      PendingClaim claim = std::move(it->second);
      _pending.erase(it);
      auto& callback = record.granted ? claim.onSuccess : claim.onFailure;
      if (callback) callback();
      return;
    }
    case RecordKind::Roles: {
      if (sender != s->Host()) return LogDrop("a role table", sender, "it is not the session host");
      std::map<Peer, Role> table;
      for (const auto& e : record.roles) table[e.peer] = e.role;
      SetTable(std::move(table));
      return;
    }
    default: LogDrop("a record", sender, std::string("an authority replicator takes no ") + RecordKindName(record.kind));
  }
}

void GreedyAuthorityReplicator::OnPulled(const Peer& from) {
  if (IsSessionHost()) Queue(TableRecord(), Channel::ReliableOrdered, {from});
}

void GreedyAuthorityReplicator::OnPeerRemoved(const Peer& peer) {
  if (!_roles.contains(peer)) return;
  // Each peer drops the entry itself, without a broadcast. SetTable gets a changed copy because it
  // needs the old _roles to notice a lost authority.
  std::map<Peer, Role> table = _roles;
  table.erase(peer);
  SetTable(std::move(table));
}

}  // namespace arplatform::net
