/*
 * Keeps the live sessions in memory and turns each client request into changes to them plus
 * messages through the outbox. Handle sends a request to its handler, which runs its checks first
 * and returns after a refusal, before it changes any member or value. A membership is recorded
 * twice, in the session's member list and in _memberships under its connection and slot, so both
 * must change together. Values are loaded from the store when a join creates the session, and
 * later writes reach the store before memory. The handlers call the outbox while they loop over
 * members, so it must not call back into the registry.
 */
#include "arplatform/net/session_registry.h"

#include <algorithm>

#include "arplatform/net/text_util.h"

namespace arplatform::net {

namespace {

// Copies the bytes by range, so identifiers with zero bytes inside stay distinct as map keys.
std::string Key(const Bytes& identifier) { return std::string(identifier.begin(), identifier.end()); }

// Merges several lambdas into one callable, so std::visit picks the one whose parameter matches
// the message's type.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

SessionRegistry::SessionRegistry(KeyValueStore& store, Options options, Outbox outbox)
    : _store(store), _options(std::move(options)), _outbox(std::move(outbox)), _random(_options.seed) {}

// The message is taken by value, which lets the handlers take it by mutable reference and OnData
// move the payload out instead of copying it.
void SessionRegistry::Handle(uint64_t connection, ClientMessage message) {
  std::visit(Overloaded{
                 [&](JoinRequest& m) { OnJoin(connection, m); },
                 [&](LeaveRequest& m) { OnLeave(connection, m.slot); },
                 [&](DataRequest& m) { OnData(connection, m); },
                 [&](StoreValueRequest& m) { OnStoreValue(connection, m); },
             },
             message);
}

void SessionRegistry::Disconnect(uint64_t connection) {
  // Keys sort by connection and then slot, and 0 is the lowest slot, so this finds the
  // connection's first membership. The slots are collected before any leave, because OnLeave
  // erases from _memberships, and for a host it erases the other members' entries too, which could
  // invalidate the iterator.
  auto it = _memberships.lower_bound({connection, 0});
  std::vector<uint32_t> slots;
  for (; it != _memberships.end() && it->first.first == connection; ++it) slots.push_back(it->first.second);
  for (uint32_t slot : slots) OnLeave(connection, slot);
}

size_t SessionRegistry::MembershipsOf(uint64_t connection) const {
  size_t held = 0;
  for (auto it = _memberships.lower_bound({connection, 0}); it != _memberships.end() && it->first.first == connection;
       ++it)
    ++held;
  return held;
}

void SessionRegistry::Refuse(uint64_t connection, uint32_t slot, ErrorCode code, const std::string& reason) {
  if (_options.log != nullptr) {
    // The first text names only the error code, so it is the same for every refusal with that
    // code; the connection and the reason appear only in the second.
    _options.log->Write(
        engine::LogType::Warning, _options.logPrefix + "refused a request (" + ErrorCodeName(code) + ")",
        _options.logPrefix + "refused a request from connection " + std::to_string(connection) + ": " + reason);
  }
  _outbox(connection, Refused{slot, code, reason});
}

// Unlike Refuse, this logs at the plain Log level and keeps the reason local: the joiner gets only
// the slot and the code.
void SessionRegistry::RefuseJoin(uint64_t connection, uint32_t slot, ErrorCode code, const std::string& reason) {
  if (_options.log != nullptr) {
    _options.log->Write(
        engine::LogType::Log, _options.logPrefix + "refused a join (" + ErrorCodeName(code) + ")",
        _options.logPrefix + "refused a join from connection " + std::to_string(connection) + ": " + reason);
  }
  _outbox(connection, JoinRefused{slot, code});
}

// Looks up the session in the map, then scans its members for the position. `index` is written
// only on success and holds only until the member list changes.
SessionRegistry::Session* SessionRegistry::Find(uint64_t connection, uint32_t slot, size_t& index) {
  auto m = _memberships.find({connection, slot});
  if (m == _memberships.end()) return nullptr;
  auto& members = m->second->members;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].connection == connection && members[i].slot == slot) {
      index = i;
      return m->second;
    }
  }
  return nullptr;
}

std::string SessionRegistry::Describe(const Session& session) const {
  return "session " + Printable(session.identifier);
}

// Draws again until no current member has the identifier, so it is unique within this session
// only; other sessions are not checked.
Peer SessionRegistry::NewPeer(const Session& session) {
  for (;;) {
    Peer p{engine::Guid::NewGuid(_random)};
    bool taken =
        std::any_of(session.members.begin(), session.members.end(), [&](const Member& m) { return m.peer == p; });
    if (!taken) return p;
  }
}

void SessionRegistry::OnJoin(uint64_t connection, JoinRequest& request) {
  const Limits& limits = _options.limits;
  const uint32_t slot = request.slot;
  if (request.identifier.empty() || request.identifier.size() > limits.maxIdentifierBytes) {
    RefuseJoin(connection, slot, ErrorCode::InvalidIdentifier,
               "session identifier of " + std::to_string(request.identifier.size()) + " bytes (1 to " +
                   std::to_string(limits.maxIdentifierBytes) + " allowed)");
    return;
  }
  if (request.token.size() > limits.maxTokenBytes) {
    RefuseJoin(connection, slot, ErrorCode::InvalidToken,
               "token of " + std::to_string(request.token.size()) + " bytes exceeds the limit of " +
                   std::to_string(limits.maxTokenBytes));
    return;
  }
  const size_t held = MembershipsOf(connection);
  // The slot must be free and the count below the limit: with a limit of 4, a connection holding 3
  // may join once more and one holding 4 is refused.
  if (_memberships.count({connection, slot}) != 0 || held >= limits.maxMembershipsPerConnection) {
    RefuseJoin(
        connection, slot, ErrorCode::TooManyMemberships,
        "slot " + std::to_string(slot) + " is in use or the connection holds " + std::to_string(held) + " memberships");
    return;
  }
  const std::string key = Key(request.identifier);
  auto found = _sessions.find(key);
  if (found == _sessions.end()) {
    // Loads into a local session first, so a failed load leaves no half-made entry in _sessions.
    Session fresh;
    fresh.identifier = request.identifier;
    std::string error;
    if (!_store.Load(fresh.identifier, fresh.values, error)) {
      RefuseJoin(connection, slot, ErrorCode::StorageFailed, error);
      return;
    }
    found = _sessions.emplace(key, std::move(fresh)).first;
  }
  Session& session = found->second;
  if (session.members.size() >= limits.maxPeersPerSession) {
    RefuseJoin(connection, slot, ErrorCode::SessionFull, Describe(session) + " is full");
    return;
  }

  const Peer peer = NewPeer(session);
  // Built before the joiner is added, so `peers` lists only the others. In an empty session the
  // joiner is named as its own host.
  Joined joined{slot, peer, session.members.empty() ? peer : session.members.front().peer, {}};
  for (const auto& m : session.members) joined.peers.push_back(m.peer);
  session.members.push_back({connection, slot, peer});
  _memberships[{connection, slot}] = &session;

  _outbox(connection, std::move(joined));
  // Stops one short of the end, since the last member is the joiner: with three members after the
  // join, indexes 0 and 1 are told.
  for (size_t i = 0; i + 1 < session.members.size(); ++i) {
    const auto& other = session.members[i];
    _outbox(other.connection, PeerJoined{other.slot, peer});
  }
  if (_options.storeDownload) {
    if (!session.values.empty()) _options.storeDownload(connection, slot);
  } else {
    for (const auto& entry : session.values) _outbox(connection, ValueUpdated{slot, entry.key, entry.value});
  }
}

void SessionRegistry::VisitSessions(const std::function<void(const std::vector<uint64_t>&)>& visit) const {
  // One buffer is reused for all sessions, so a visitor must copy what it wants to keep. A
  // connection with two slots in a session appears twice.
  std::vector<uint64_t> connections;
  for (const auto& [key, session] : _sessions) {
    connections.clear();
    for (const auto& m : session.members) connections.push_back(m.connection);
    visit(connections);
  }
}

const KeyValueStore::Entry* SessionRegistry::StoredValue(uint64_t connection, uint32_t slot, size_t index) const {
  auto m = _memberships.find({connection, slot});
  if (m == _memberships.end() || index >= m->second->values.size()) return nullptr;
  // Points into the session's value vector, which may reallocate when a new key is stored, so use
  // it before the next request is handled. Indexes stay steady because values are only appended or
  // replaced in place.
  return &m->second->values[index];
}

void SessionRegistry::OnLeave(uint64_t connection, uint32_t slot) {
  size_t index = 0;
  Session* session = Find(connection, slot, index);
  if (session == nullptr) {
    Refuse(connection, slot, ErrorCode::NotJoined,
           "Leave for slot " + std::to_string(slot) + ", which it has not joined");
    return;
  }
  RemoveMember(*session, index);
}

void SessionRegistry::RemoveMember(Session& session, size_t index) {
  // A copy, not a reference: the erase below shifts later members into this position, and the
  // leaving peer is still needed afterwards.
  const Member leaving = session.members[index];
  session.members.erase(session.members.begin() + static_cast<std::ptrdiff_t>(index));
  _memberships.erase({leaving.connection, leaving.slot});
  if (index == 0) {
    // The host left: the session closes for everyone; its stored values stay in the store.
    for (const auto& m : session.members) {
      _memberships.erase({m.connection, m.slot});
      _outbox(m.connection, SessionClosed{m.slot, ErrorCode::HostLeft});
    }
    session.members.clear();
  } else {
    for (const auto& m : session.members) _outbox(m.connection, PeerLeft{m.slot, leaving.peer});
  }
  // Must stay last, as it destroys the object `session` refers to. The next join with this
  // identifier loads the values from the store again.
  if (session.members.empty()) _sessions.erase(Key(session.identifier));
}

void SessionRegistry::OnData(uint64_t connection, DataRequest& request) {
  size_t index = 0;
  Session* session = Find(connection, request.slot, index);
  if (session == nullptr) {
    Refuse(connection, request.slot, ErrorCode::NotJoined,
           "Data for slot " + std::to_string(request.slot) + ", which it has not joined");
    return;
  }
  const Member& sender = session->members[index];
  // An empty sender is accepted as unstated. Either way the delivery carries the peer from the
  // membership, not the one in the request.
  if (!request.sender.IsEmpty() && request.sender != sender.peer) {
    Refuse(connection, request.slot, ErrorCode::ForgedSender,
           "Data in " + Describe(*session) + " claims to come from " + request.sender.ToString() +
               " but the sender is " + sender.peer.ToString());
    return;
  }
  if (request.payload.size() > _options.limits.maxMessageBytes) {
    Refuse(connection, request.slot, ErrorCode::MessageTooLarge,
           "message of " + std::to_string(request.payload.size()) + " bytes in " + Describe(*session) +
               " exceeds the limit of " + std::to_string(_options.limits.maxMessageBytes));
    return;
  }
  // The slot is filled in per target later, and the payload stays empty so that copying this
  // delivery is cheap. Only the flag bits in kFlagPlatform are passed on.
  DataDelivery delivery{0,
                        sender.peer,
                        request.channel,
                        static_cast<uint8_t>(request.flags & kFlagPlatform),
                        request.tag,
                        request.sequence,
                        {}};
  const bool broadcast = (request.flags & kFlagBroadcast) != 0;
  const bool toSelf = (request.flags & kFlagSendToSelf) != 0;
  std::vector<const Member*>& targets = _targets;
  targets.clear();
  // Walking the members rather than the recipient list gives join order and one delivery per
  // member, even if a peer is named twice. The sender is skipped even when it names itself; only
  // the send-to-self flag adds it, at the end. For members A, B, C, if B sends to C, C, B with
  // that flag, the targets are C, then B.
  for (const auto& m : session->members) {
    if (&m == &sender) continue;
    if (broadcast ||
        std::find(request.recipients.begin(), request.recipients.end(), m.peer) != request.recipients.end())
      targets.push_back(&m);
  }
  if (toSelf) targets.push_back(&sender);
  if (_options.fanOut) {
    if (targets.empty()) return;
    _recipients.clear();
    for (const Member* m : targets) _recipients.push_back({m->connection, m->slot});
    delivery.slot = targets[0]->slot;
    delivery.payload = std::move(request.payload);
    ServerMessage message = std::move(delivery);
    _options.fanOut(_recipients, message);
    return;
  }
  for (size_t i = 0; i < targets.size(); ++i) {
    DataDelivery copy = delivery;
    copy.slot = targets[i]->slot;
    // The last target takes the payload by move, so three targets cost two copies.
    if (i + 1 == targets.size()) {
      copy.payload = std::move(request.payload);
    } else {
      copy.payload = request.payload;
    }
    _outbox(targets[i]->connection, std::move(copy));
  }
}

void SessionRegistry::OnStoreValue(uint64_t connection, StoreValueRequest& request) {
  size_t index = 0;
  Session* session = Find(connection, request.slot, index);
  const Limits& limits = _options.limits;
  if (session == nullptr) {
    Refuse(connection, request.slot, ErrorCode::NotJoined,
           "StoreValue for slot " + std::to_string(request.slot) + ", which it has not joined");
    return;
  }
  if (request.key.empty() || request.key.size() > limits.maxKeyBytes || !IsValidUtf8(request.key)) {
    Refuse(connection, request.slot, ErrorCode::InvalidKey,
           "key " + Printable(request.key) + " of " + std::to_string(request.key.size()) + " bytes in " +
               Describe(*session) + " (1 to " + std::to_string(limits.maxKeyBytes) + " bytes of UTF-8 allowed)");
    return;
  }
  if (request.value.size() > limits.maxValueBytes) {
    Refuse(connection, request.slot, ErrorCode::ValueTooLarge,
           "value of " + std::to_string(request.value.size()) + " bytes for key " + Printable(request.key) +
               " exceeds the limit of " + std::to_string(limits.maxValueBytes));
    return;
  }
  auto& values = session->values;
  auto existing = std::find_if(values.begin(), values.end(), [&](const auto& e) { return e.key == request.key; });
  // The limit applies to new keys only: a session holding its maximum can still overwrite a key it
  // has.
  if (existing == values.end() && values.size() >= limits.maxKeysPerSession) {
    Refuse(connection, request.slot, ErrorCode::TooManyKeys,
           Describe(*session) + " already holds " + std::to_string(values.size()) + " keys");
    return;
  }
  std::string error;
  // A failed write returns before memory changes, so members never hear of a value the store did
  // not accept.
  if (!_store.Put(session->identifier, request.key, request.value, error)) {
    Refuse(connection, request.slot, ErrorCode::StorageFailed, error);
    return;
  }
  if (existing != values.end()) {
    // Replacing in place keeps the key's position, on which first-store order and StoredValue's
    // indexes depend.
    existing->value = request.value;
  } else {
    values.push_back({request.key, request.value});
  }
  for (const auto& m : session->members) _outbox(m.connection, ValueUpdated{m.slot, request.key, request.value});
}

}  // namespace arplatform::net
