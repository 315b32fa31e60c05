// Session semantics, the one implementation behind both transports: the in-process hub calls it
// directly, the relay calls it with decoded frames. It owns no sockets and no threads; it turns
// each request of a connection into messages for connections through the outbox.
//
// Rules:
// - A session is named by its identifier bytes; the first member to join is its host. Members
//   are kept in join order; each membership gets a fresh random peer identifier.
// - Joined goes to the joiner (with the other members), PeerJoined to everyone else, then every
//   stored value of the session goes to the joiner as ValueUpdated, in first-store order (or,
//   with Options::storeDownload, the owner fetches them one by one as the joiner drains).
// - When the host leaves (or its connection drops) the session closes: every other member gets
//   SessionClosed(HostLeft). When any other member leaves the rest get PeerLeft.
// - Data is stamped with the sender's real peer and goes to the named members (or every other
//   member when broadcast), plus the sender when it asked for send-to-self. Recipients that are
//   not members are skipped. No message reaches another session.
// - A stored value is written to the KeyValueStore first; only then does every member, the
//   writer included, get ValueUpdated (that is the writer's acknowledgement).
// - A request that breaks a rule (not a member, forged sender, too large, bad key) is refused
//   with Refused to the sender alone and a log line (rate-limited per kind); nothing else changes.
// Not thread-safe: the owner serialises calls (the hub under its lock, the relay on its thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "arplatform/net/key_value_store.h"
#include "arplatform/net/log_limiter.h"
#include "arplatform/net/protocol.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

namespace arplatform::net {

class SessionRegistry {
 public:
  using Outbox = std::function<void(uint64_t connection, ServerMessage message)>;
  struct Recipient {
    uint64_t connection;
    uint32_t slot;
  };
  struct Options {
    Limits limits;
    uint64_t seed = 1;          // peer identifiers are drawn from a generator seeded with this
    LogLimiter* log = nullptr;  // refusals are logged here when set, a few per kind a second
    std::string logPrefix = "Relay: ";
    // When set, a joiner's stored values do not go through the outbox: this is called in their
    // place, and the owner sends them with StoredValue at its own pace, so that a large store
    // is never copied out whole for a joiner that may not read it.
    std::function<void(uint64_t connection, uint32_t slot)> storeDownload;
    // When set, each data message goes here once, with all its recipients in delivery order, in
    // place of one outbox message per recipient, so that the owner can encode it once. `delivery`
    // holds the DataDelivery with the first recipient's slot; the owner may change its slot.
    std::function<void(std::span<const Recipient> recipients, ServerMessage& delivery)> fanOut;
  };

  SessionRegistry(KeyValueStore& store, Options options, Outbox outbox);

  void Handle(uint64_t connection, ClientMessage message);
  // The connection is gone: it leaves every session it is a member of.
  void Disconnect(uint64_t connection);
  // Sends Refused to the connection and logs `reason` (used by transports for undecodable frames).
  void Refuse(uint64_t connection, uint32_t slot, ErrorCode code, const std::string& reason);

  size_t SessionCount() const { return _sessions.size(); }
  size_t MembershipCount() const { return _memberships.size(); }
  size_t MembershipsOf(uint64_t connection) const;
  // Calls `visit` with the connections of each session's members, in join order.
  void VisitSessions(const std::function<void(const std::vector<uint64_t>& connections)>& visit) const;
  // The stored value at `index` (first-store order) of the session the membership is in, at its
  // current value; nullptr past the last one or once the membership has ended.
  const KeyValueStore::Entry* StoredValue(uint64_t connection, uint32_t slot, size_t index) const;
  const Limits& limits() const { return _options.limits; }

 private:
  struct Member {
    uint64_t connection;
    uint32_t slot;
    Peer peer;
  };
  struct Session {
    Bytes identifier;
    std::vector<Member> members;  // join order; members[0] is the host
    std::vector<KeyValueStore::Entry> values;
  };
  using MemberKey = std::pair<uint64_t, uint32_t>;

  void OnJoin(uint64_t connection, JoinRequest& request);
  void OnLeave(uint64_t connection, uint32_t slot);
  void OnData(uint64_t connection, DataRequest& request);
  void OnStoreValue(uint64_t connection, StoreValueRequest& request);
  // The session and member index of a membership; nullptr when the connection has no such slot.
  Session* Find(uint64_t connection, uint32_t slot, size_t& index);
  void RemoveMember(Session& session, size_t index);
  void RefuseJoin(uint64_t connection, uint32_t slot, ErrorCode code, const std::string& reason);
  Peer NewPeer(const Session& session);
  std::string Describe(const Session& session) const;

  KeyValueStore& _store;
  Options _options;
  Outbox _outbox;
  engine::Random _random;
  std::unordered_map<std::string, Session> _sessions;  // by identifier bytes
  // Ordered, so a connection's slots are adjacent. A session is erased only once it has no
  // members, and _sessions never moves its elements, so these pointers stay valid.
  std::map<MemberKey, Session*> _memberships;
  std::vector<const Member*> _targets;  // OnData's, kept for their capacity
  std::vector<Recipient> _recipients;
};

}  // namespace arplatform::net
