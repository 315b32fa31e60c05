// A replication session: the platform's object replication over one networking session, with
// all of its traffic under one message tag (platform data, never seen by scenes' data events).
// Items (fields, streams, authority replicators, transform replicators) live in network
// groups; what they send is queued and leaves when the owner calls Flush, once per frame.
//
//   ReplicationSession replication(networking, 19244);     // networking: shared_ptr, connected
//   NetworkGroup& group = replication.CreateGroup(4321);
//   GreedyAuthorityReplicator auth(group, "auth");
//   auth.TryClaimRole(isHost ? Role::Authority : Role::Observer);
//   NetworkedField<std::string> score(group, "score",
//                                     auth.AuthToObserverDescriptor(Channel::ReliableUnordered));
//   ... every frame: replication.Flush();
//
// What receivers enforce: records that do not decode are dropped whole; records for groups or
// items this peer does not have, values of authority-to-observers items from a peer that is not
// the authority, roles and claim answers from a peer that is not the session host, and spawns
// in another peer's numbering are dropped. Each kind of drop is logged once per sender and item
// ("Replication: dropped ..."); stats() counts them all.
//
// Late joiners and late items: a new session greets the others (Hello) at its first flush and
// they answer with the objects they spawned; a new item asks for the current state (Pull) and
// the peer that may send it answers, so a peer that joins or registers late sees the current
// values. When the authority of an item changes, its observers ask again.
//
// Main-thread only: receiving happens in the networking session's events, during the service's
// Pump. Destroying the replication session detaches every item of its groups; items may be
// destroyed before or after it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "arplatform/net/networking_session.h"
#include "arplatform/net/replication_group.h"
#include "arplatform/net/replication_item.h"
#include "engine/core/event.h"

namespace arplatform::net {

class ReplicationSession {
 public:
  struct Stats {
    uint64_t messagesSent = 0;
    uint64_t bytesSent = 0;  // payload bytes handed to the networking session
    uint64_t messagesReceived = 0;
    uint64_t recordsApplied = 0;
    uint64_t dropped = 0;  // records (or whole messages) refused
  };

  // `log` null: the thread's current log at the time of writing.
  ReplicationSession(std::shared_ptr<NetworkingSession> networking, uint32_t tag, engine::Log* log = nullptr);
  ~ReplicationSession();
  ReplicationSession(const ReplicationSession&) = delete;
  ReplicationSession& operator=(const ReplicationSession&) = delete;

  // Registers the group `number`. Throws std::invalid_argument when it is already registered.
  NetworkGroup& CreateGroup(uint64_t number);
  NetworkGroup* FindGroup(const GroupId& id) const;
  // Detaches the group's items and forgets it. Unknown ids are ignored.
  void RemoveGroup(const GroupId& id);

  // Sends everything queued since the last flush, coalescing field changes to their latest
  // value. Does nothing but drop the queue while the networking session is not connected.
  void Flush();

  uint32_t tag() const { return _tag; }
  // A handle that reads null once this session is destroyed, for objects that may outlive it.
  std::weak_ptr<ReplicationSession* const> handle() const { return _handle; }
  bool IsConnected() const;
  Peer Self() const;
  Peer Host() const;
  bool IsHost() const { return IsConnected() && Self() == Host(); }
  std::vector<Peer> OtherPeers() const;
  const Stats& stats() const { return _stats; }
  engine::Log& log() const { return _log != nullptr ? *_log : engine::Log::Current(); }

  // --- for the spawner of networked objects (replication_spawner.h) ---
  // A group numbered in this peer's own spawn numbering.
  NetworkGroup& CreateSpawnedGroup();
  // Registers the group of an object that another peer spawned.
  NetworkGroup& AdoptSpawnedGroup(const GroupId& id);
  // Tells every peer (and later joiners) of an object spawned here; `spawn.group` must be a
  // group from CreateSpawnedGroup.
  void AnnounceSpawn(ReplicationRecord spawn);
  // The object of a group spawned here is gone: peers destroy their copies.
  void AnnounceDespawn(const GroupId& id);
  // Another peer spawned an object (raised once per group); handlers adopt its group.
  engine::Event<const ReplicationRecord&>& SpawnReceived() { return _spawnReceived; }
  // Another peer's object is gone: it despawned it or left the session.
  engine::Event<const GroupId&>& DespawnReceived() { return _despawnReceived; }

 private:
  friend class ReplicatedItem;
  friend class NetworkGroup;
  struct Pending {
    ReplicationRecord record;
    Channel channel;
    std::vector<Peer> recipients;  // empty: every other peer
  };
  struct Open {
    std::vector<Peer> recipients;
    std::vector<uint8_t> bytes;  // empty: no message open on this channel
  };

  void Queue(ReplicationRecord record, Channel channel, std::vector<Peer> recipients);
  void MarkDirty(ReplicatedItem& item);
  void ForgetItem(ReplicatedItem& item);
  void OnData(const PeerDataReceivedArgs& args);
  void Dispatch(ReplicationRecord& record, const Peer& sender);
  void OnPeerRemoved(const Peer& peer);
  void Append(const Pending& pending, std::array<Open, kChannelCount>& open);
  void Send(Channel channel, Open& open);
  NetworkGroup& Register(const GroupId& id);
  void LogOnce(std::string key, const std::string& line);

  std::shared_ptr<ReplicationSession* const> _handle;
  std::weak_ptr<NetworkingSession> _networking;
  uint32_t _tag;
  engine::Log* _log;
  std::map<GroupId, std::unique_ptr<NetworkGroup>> _groups;
  std::vector<Pending> _queue;
  std::vector<ReplicatedItem*> _dirty;
  bool _greeted = false;
  uint64_t _nextSpawn = 0;
  std::map<GroupId, ReplicationRecord> _ownSpawns;
  std::set<GroupId> _remoteSpawns;
  std::set<std::string> _logged;
  Stats _stats;
  engine::SubscriptionSet _subscriptions;
  engine::Event<const ReplicationRecord&> _spawnReceived;
  engine::Event<const GroupId&> _despawnReceived;
};

}  // namespace arplatform::net
