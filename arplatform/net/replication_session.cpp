/*
 * Packs the records of many items into messages per channel and routes arriving records back to
 * items. Items mark themselves dirty or queue records; Flush lets them write, Append encodes and
 * packs, and Send hands the bytes to the networking session. In the other direction OnData filters
 * by tag and decodes, and Dispatch handles greetings, spawns and despawns itself and passes the
 * rest to the addressed item. Answers to what arrives go into the same queue, so they too wait for
 * the next Flush.
 */
#include "arplatform/net/replication_session.h"

#include <algorithm>
#include <stdexcept>

namespace arplatform::net {

namespace {
constexpr size_t kMaxLoggedKeys = 512;
}

ReplicationSession::ReplicationSession(std::shared_ptr<NetworkingSession> networking, uint32_t tag, engine::Log* log)
    : _handle(std::make_shared<ReplicationSession* const>(this)), _networking(networking), _tag(tag), _log(log) {
  if (!networking) throw std::invalid_argument("A replication session needs a networking session");
  _subscriptions.Add(networking->PlatformDataReceived().Subscribe([this](const PeerDataReceivedArgs& a) { OnData(a); }));
  _subscriptions.Add(networking->PeerRemoved().Subscribe([this](const Peer& p) { OnPeerRemoved(p); }));
  // Lowering `_greeted` makes the first flush after a reconnect greet and pull again, which
  // replaces the records discarded here with current state.
  _subscriptions.Add(networking->Disconnected().Subscribe([this] {
    _greeted = false;
    _queue.clear();
  }));
}

ReplicationSession::~ReplicationSession() {
  // The groups are cleared by hand because their destructors call ForgetItem, which uses `_dirty`.
  // That member is declared after `_groups`, so it would already be destroyed if the clearing were
  // left to member destruction.
  _handle.reset();
  _subscriptions.Clear();
  _groups.clear();  // detaches every item
}

bool ReplicationSession::IsConnected() const {
  auto n = _networking.lock();
  return n && n->IsConnected();
}
Peer ReplicationSession::Self() const {
  auto n = _networking.lock();
  return n ? n->Self() : Peer{};
}
Peer ReplicationSession::Host() const {
  auto n = _networking.lock();
  return n ? n->Host() : Peer{};
}
std::vector<Peer> ReplicationSession::OtherPeers() const {
  auto n = _networking.lock();
  return n ? n->OtherPeers() : std::vector<Peer>{};
}

NetworkGroup& ReplicationSession::Register(const GroupId& id) {
  auto [it, fresh] = _groups.try_emplace(id);
  if (!fresh) throw std::invalid_argument("Network group " + id.ToString() + " is already registered");
  it->second = std::make_unique<NetworkGroup>(*this, id);
  return *it->second;
}

// The empty origin keeps these ids apart from spawned groups, whose origin is a peer.
NetworkGroup& ReplicationSession::CreateGroup(uint64_t number) { return Register(GroupId{{}, number}); }

// The counter rises before use, so the first spawned group is number 1. The origin separates it
// from another peer's number 1, and Dispatch later compares it with the sender of a despawn.
NetworkGroup& ReplicationSession::CreateSpawnedGroup() { return Register(GroupId{Self(), ++_nextSpawn}); }

NetworkGroup& ReplicationSession::AdoptSpawnedGroup(const GroupId& id) {
  _remoteSpawns.insert(id);
  return Register(id);
}

NetworkGroup* ReplicationSession::FindGroup(const GroupId& id) const {
  auto it = _groups.find(id);
  return it == _groups.end() ? nullptr : it->second.get();
}

void ReplicationSession::RemoveGroup(const GroupId& id) {
  auto it = _groups.find(id);
  if (it == _groups.end()) return;
  // Taken out of the map before it is destroyed, so FindGroup no longer returns the group while
  // its items are being detached.
  auto group = std::move(it->second);
  _groups.erase(it);
  _remoteSpawns.erase(id);
  group.reset();
}

void ReplicationSession::AnnounceSpawn(ReplicationRecord spawn) {
  spawn.kind = RecordKind::Spawn;
  // This copy stays until AnnounceDespawn, because Dispatch sends it to every peer that greets
  // later.
  _ownSpawns[spawn.group] = spawn;
  Queue(std::move(spawn), Channel::ReliableOrdered, {});
}

void ReplicationSession::AnnounceDespawn(const GroupId& id) {
  if (_ownSpawns.erase(id) == 0) return;
  ReplicationRecord r;
  r.kind = RecordKind::Despawn;
  r.group = id;
  Queue(std::move(r), Channel::ReliableOrdered, {});
}

void ReplicationSession::Queue(ReplicationRecord record, Channel channel, std::vector<Peer> recipients) {
  _queue.push_back({std::move(record), channel, std::move(recipients)});
}

void ReplicationSession::MarkDirty(ReplicatedItem& item) {
  // The flag mirrors membership in `_dirty`: three changes in one frame give one entry and one
  // WriteDirty call.
  if (item._dirty) return;
  item._dirty = true;
  _dirty.push_back(&item);
}

void ReplicationSession::ForgetItem(ReplicatedItem& item) {
  if (!item._dirty) return;
  _dirty.erase(std::remove(_dirty.begin(), _dirty.end(), &item), _dirty.end());
  item._dirty = false;
}

void ReplicationSession::Flush() {
  auto networking = _networking.lock();
  if (!networking || !networking->IsConnected()) {
    _queue.clear();
    // The flags must fall together with the list. One left raised would make MarkDirty ignore that
    // item from then on.
    for (auto* item : _dirty) item->_dirty = false;
    _dirty.clear();
    return;
  }
  if (!_greeted) {
    // The first flush while connected: greet, and ask for every item made so far.
    _greeted = true;
    ReplicationRecord hello;
    hello.kind = RecordKind::Hello;
    // Goes in front of records queued before the connection was up, so the greeting is encoded
    // first.
    _queue.insert(_queue.begin(), {std::move(hello), Channel::ReliableOrdered, {}});
    for (auto& [id, group] : _groups)
      for (auto* item : group->items()) item->QueuePull();
  }
  for (auto& [id, group] : _groups)
    for (auto* item : group->items()) item->Poll();
  // With the list swapped out and each flag lowered before its call, an item that marks itself
  // dirty inside WriteDirty lands on the new list and is written at the next flush.
  std::vector<ReplicatedItem*> dirty;
  dirty.swap(_dirty);
  for (auto* item : dirty) {
    item->_dirty = false;
    item->WriteDirty();
  }
  // Runs before the queue is taken, so a value that a field repeats here still leaves in this
  // flush.
  for (auto& [id, group] : _groups)
    for (auto* item : group->items()) item->AfterFlush();
  std::vector<Pending> queue;
  queue.swap(_queue);
  if (networking->OtherPeers().empty()) return;
  std::array<Open, kChannelCount> open;
  for (const auto& p : queue) Append(p, open);
  // Reliable ordered first: it carries spawns and role tables, which the other channels' records
  // of the same flush depend on.
  for (int c = kChannelCount - 1; c >= 0; --c) Send(static_cast<Channel>(c), open[c]);
}

void ReplicationSession::Append(const Pending& pending, std::array<Open, kChannelCount>& open) {
  const Channel channel = pending.channel;
  Open& o = open[static_cast<int>(channel)];
  std::vector<uint8_t> record;
  EncodeReplicationRecord(pending.record, Self(), record);
  // A message per channel and addressee list; records keep their order within a channel.
  if (!o.bytes.empty() && (o.recipients != pending.recipients || o.bytes.size() + record.size() > kReplicationMessageBytes))
    Send(channel, o);
  // True for a channel's first record and again after the Send above emptied the buffer. If the
  // limit were 1000 with 900 bytes open, a record of 150 would make 1050, so the 900 go out and
  // the record starts a new message. A record over the limit by itself gets its own message.
  if (o.bytes.empty()) {
    o.recipients = pending.recipients;
    BeginReplicationMessage(o.bytes);
  }
  o.bytes.insert(o.bytes.end(), record.begin(), record.end());
}

void ReplicationSession::Send(Channel channel, Open& open) {
  if (open.bytes.empty()) return;
  if (auto networking = _networking.lock()) {
    networking->SendPlatformData(_tag, open.bytes, open.recipients, channel);
    ++_stats.messagesSent;
    _stats.bytesSent += open.bytes.size();
  }
  open.bytes.clear();
  open.recipients.clear();
}

// Counts the drop before filtering, so the statistics keep rising while repeated lines are
// suppressed. Once `kMaxLoggedKeys` keys are stored, new ones are neither stored nor logged, which
// bounds the set.
void ReplicationSession::LogOnce(std::string key, const std::string& line) {
  ++_stats.dropped;
  if (_logged.size() >= kMaxLoggedKeys || !_logged.insert(std::move(key)).second) return;
  log().Warning(line);
}

void ReplicationSession::OnData(const PeerDataReceivedArgs& args) {
  if (args.tag != _tag) return;
  ++_stats.messagesReceived;
  auto decoded = DecodeReplicationMessage(args.data, args.peer);
  if (!decoded) {
    LogOnce("message|" + args.peer.ToString() + "|" + decoded.error,
            "Replication: dropped a message of " + std::to_string(args.data.size()) + " bytes from " +
                args.peer.ToString(6) + ": " + decoded.error);
    return;
  }
  for (auto& record : *decoded.message) Dispatch(record, args.peer);
}

void ReplicationSession::Dispatch(ReplicationRecord& record, const Peer& sender) {
  const std::string from = sender.ToString(6);
  switch (record.kind) {
    case RecordKind::Hello:
      for (const auto& [id, spawn] : _ownSpawns) Queue(spawn, Channel::ReliableOrdered, {sender});
      ++_stats.recordsApplied;
      return;
    case RecordKind::Spawn:
      if (_groups.contains(record.group)) return;  // already known (a repeated answer to a greeting)
      ++_stats.recordsApplied;
      // When a handler adopts the group during this call, later records of the same message
      // already find it.
      _spawnReceived.Invoke(record);
      return;
    case RecordKind::Despawn:
      if (record.group.origin != sender) {
        LogOnce("despawn|" + from, "Replication: dropped a despawn from " + from + ": the object is not its own");
        return;
      }
      if (!_remoteSpawns.contains(record.group)) return;
      ++_stats.recordsApplied;
      // Erased before the event, so a repeated despawn or the peer's later departure does not
      // raise it again. The group itself stays in `_groups` until RemoveGroup.
      _remoteSpawns.erase(record.group);
      _despawnReceived.Invoke(record.group);
      return;
    default: break;
  }
  NetworkGroup* group = FindGroup(record.group);
  ReplicatedItem* item = group != nullptr ? group->Find(record.item) : nullptr;
  if (item == nullptr) {
    // A pull for something this peer does not have yet is normal: it answers once it has it.
    if (record.kind == RecordKind::Pull) return;
    // Data of an object that its spawner announced on another channel may overtake the spawn;
    // the copy asks for the current state once it exists.
    if (group == nullptr && record.group.IsSpawned() && record.group.origin == sender) {
      ++_stats.dropped;
      return;
    }
    const std::string what = group == nullptr ? "unknown group " + record.group.ToString()
                                              : "unknown item " + std::to_string(record.item) + " in group " +
                                                    record.group.ToString();
    // The key leaves out the record kind, so a Value and then a Clear for the same unknown item
    // give one line but count as two drops.
    LogOnce("unknown|" + from + "|" + record.group.ToString() + "|" + std::to_string(record.item),
            std::string("Replication: dropped a ") + RecordKindName(record.kind) + " record from " + from + ": " + what);
    return;
  }
  // Counts delivery to an item, not acceptance: a record the item then refuses through LogDrop is
  // also counted as dropped.
  ++_stats.recordsApplied;
  if (record.kind == RecordKind::Pull) {
    item->OnPulled(sender);
  } else {
    item->Receive(record, sender);
  }
}

void ReplicationSession::OnPeerRemoved(const Peer& peer) {
  // Collected first, because erasing from `_remoteSpawns` while iterating over it would invalidate
  // the loop.
  std::vector<GroupId> gone;
  for (const auto& id : _remoteSpawns)
    if (id.origin == peer) gone.push_back(id);
  for (const auto& id : gone) {
    _remoteSpawns.erase(id);
    _despawnReceived.Invoke(id);
  }
  // Gathered after the despawn handlers have run, so items of groups they removed are not
  // notified.
  std::vector<ReplicatedItem*> items;
  for (auto& [id, group] : _groups) items.insert(items.end(), group->items().begin(), group->items().end());
  for (auto* item : items) item->OnPeerRemoved(peer);
}

}  // namespace arplatform::net
