#include "arplatform/net/relay.h"

#include <enet/time.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"
#include "engine/core/log_printer.h"
#include "engine/core/stop_signals.h"

namespace arplatform::net {

namespace {

constexpr const char* kRelayVersion = "TORV relay 1.0";

// What ENet may hold for one connection at a time; the rest waits in the relay's backlog. ENet
// walks every command it has not yet sent on each service call, so for a peer that does not
// acknowledge it must hold little beyond what is in flight. ENet keeps up to 64 KiB in flight
// and lets a frame go only when all of it is acknowledged, so twice that keeps a slow link full
// (the relay refills as soon as an acknowledgement arrives). The frame count leaves room for the
// small frames a lossy link keeps in flight for seconds.
constexpr size_t kEnetWindowBytes = 128 * 1024;
constexpr size_t kEnetWindowFrames = 256;
// A peer that has sent nothing at all (no acknowledgement, no ping) for this long is left to
// ENet's own retransmission back-off. A client that services its link pings twice a second, so
// even a link losing half its datagrams is heard from well within it.
constexpr uint32_t kSilentPeerMs = 5000;

uint64_t AddressKey(const ENetAddress& a) { return (uint64_t(a.host) << 16) | a.port; }

// The relay whose thread is servicing (ENet's intercept hook has no user data of its own).
thread_local Relay* t_servicing = nullptr;

// The relay thread alone writes the counters, so a load and a store do (no locked add per frame).
void Count(std::atomic<uint64_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// ENet's user pointer holds the connection number itself, not an address; null reads as 0, which
// Handle takes for no connection.
uint64_t ConnectionOf(const ENetPeer* peer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(peer->data)); }

double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

// The log limits are read from the member because the parameter has been moved from, so _options
// must be declared before _limitedLog.
Relay::Relay(RelayOptions options) : _options(std::move(options)), _limitedLog(_log, _options.logLimits) {}

Relay::~Relay() { Stop(); }

bool Relay::Start(std::string& error) {
  if (_running) {
    error = "the relay is already running";
    return false;
  }
  if (!EnsureEnetInitialized()) {
    error = "ENet could not be initialized";
    return false;
  }
  _store = KeyValueStore::Open(_options.databasePath, _options.limits, error);
  if (!_store) return false;

  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  if (_options.bindAddress != "0.0.0.0" && enet_address_set_host_ip(&address, _options.bindAddress.c_str()) != 0) {
    error = "invalid bind address \"" + _options.bindAddress + "\" (a dotted IPv4 address is expected)";
    return false;
  }
  address.port = _options.port;
  _host = enet_host_create(&address, _options.maxConnections, kEnetChannelCount, 0, 0);
  if (_host == nullptr) {
    error = "could not bind " + DescribeAddress(address) + " (address in use, not local, or not permitted)";
    return false;
  }
  _host->maximumPacketSize = kMaxFrameBytes;
  _maxUnsettled = _options.maxUnsettled != 0 ? _options.maxUnsettled : std::max<size_t>(1, _options.maxConnections / 2);
  _reservedSlots =
      _options.reservedSlots != 0 ? _options.reservedSlots : std::max<size_t>(2, _options.maxConnections / 16);
  // ENet refuses a connect when this many peers of the address exist, handshakes included, so one
  // source can neither hold every slot with idle connections nor with forged connect datagrams.
  _host->duplicatePeers = std::max<size_t>(1, _options.maxConnectionsPerAddress);
  ENetAddress bound{};
  _port = enet_socket_get_address(_host->socket, &bound) == 0 ? bound.port : _options.port;

  SessionRegistry::Options registryOptions;
  registryOptions.limits = _options.limits;
  registryOptions.seed =
      _options.seed != 0 ? _options.seed : (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
  registryOptions.log = &_limitedLog;
  registryOptions.storeDownload = [this](uint64_t c, uint32_t slot) { QueueDownload(c, slot); };
  registryOptions.fanOut = [this](std::span<const SessionRegistry::Recipient> recipients, ServerMessage& delivery) {
    FanOut(recipients, delivery);
  };
  _registry = std::make_unique<SessionRegistry>(*_store, registryOptions,
                                                [this](uint64_t c, ServerMessage m) { Deliver(c, m); });

  _log.Info("Relay: listening on " + _options.bindAddress + ":" + std::to_string(_port) + " (protocol " +
            std::to_string(kProtocolVersion) + ", database " + _options.databasePath + ")");
  _stop = false;
  _running = true;
  _thread = std::thread([this] { Loop(); });
  return true;
}

void Relay::Stop() {
  if (!_thread.joinable()) return;
  _stop = true;
  _thread.join();
  _registry.reset();
  _store.reset();
  _peers.clear();
  _handshakes.clear();
  _heard.clear();
}

RelayStats Relay::Stats() const {
  RelayStats s;
  s.connections = _connections;
  s.framesReceived = _framesReceived;
  s.framesSent = _framesSent;
  s.refused = _refused;
  s.idleEvicted = _idleEvicted;
  s.slowEvicted = _slowEvicted;
  s.crowdEvicted = _crowdEvicted;
  s.droppedUnreliable = _droppedUnreliable;
  s.openConnections = _openConnections;
  s.unsendable = _unsendable;
  s.peakQueuedBytes = _peakQueuedBytes;
  s.queuedBytes = _queuedBytes;
  s.cpuSeconds = _cpuSeconds;
  if (_running) {
    clockid_t clock{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(_thread).native_handle(), &clock) == 0)
      s.cpuSeconds = ThreadCpuSeconds(clock);
  }
  return s;
}

int Relay::NoteDatagram(ENetHost* host, ENetEvent*) {
  t_servicing->_heard[AddressKey(host->receivedAddress)] = host->serviceTime;
  return 0;  // ENet handles it as usual
}

void Relay::Loop() {
  engine::LogScope scope(_log);
  t_servicing = this;
  _host->intercept = &Relay::NoteDatagram;
  auto nextSweep = std::chrono::steady_clock::now();
  while (!_stop) {
    ENetEvent event;
    // Services without waiting, so that acknowledgements (which raise no event) are followed at
    // once by more of the backlogs; the wait is for the socket, below.
    int result = enet_host_service(_host, &event, 0);
    const bool eventful = result > 0;
    while (result > 0) {
      Handle(event);
      result = enet_host_check_events(_host, &event);
    }
    if (result < 0)
      _limitedLog.Write(engine::LogType::Error, "Relay: socket error", "Relay: ENet reported a socket error");
    if (!_backlogged.empty()) {
      const std::vector<uint64_t> ids(_backlogged.begin(), _backlogged.end());
      for (uint64_t id : ids) {
        auto it = _peers.find(id);
        if (it != _peers.end()) Feed(id, *it->second);
      }
    }
    _queuedBytes = _enetTotal.bytes + _backlogBytes;
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextSweep) KeepRoom(now);
    if (!_toEvict.empty() || now >= nextSweep) {
      Evict(now);
      if (now >= nextSweep) {
        _limitedLog.Flush(now);
        // Only for peers that acknowledge: one silent for seconds falls back to ENet's growing
        // back-off, so that many of them do not make the relay resend their windows every second.
        for (ENetPeer* peer = _host->peers; peer < _host->peers + _host->peerCount; ++peer) {
          if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
          auto heard = _heard.find(AddressKey(peer->address));
          if (heard != _heard.end() && ENET_TIME_DIFFERENCE(_host->serviceTime, heard->second) < kSilentPeerMs)
            CapRetransmitTimeout(peer, kMaxRetransmitMs);
        }
        for (auto it = _heard.begin(); it != _heard.end();)
          it = ENET_TIME_DIFFERENCE(_host->serviceTime, it->second) >= 2 * kSilentPeerMs ? _heard.erase(it) : ++it;
        nextSweep = now + std::chrono::milliseconds(100);
      }
    }
    // What was queued goes out before the wait; after events the next service call sends it.
    if (!eventful) {
      enet_host_flush(_host);
      enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
      enet_socket_wait(_host->socket, &wait, 10);
    }
  }
  Drain();
  _cpuSeconds = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  _log.Info("Relay: stopped");
  _running = false;
}

// Tells every client that the relay stops and gives the notices a moment to arrive.
void Relay::Drain() {
  for (auto& [id, c] : _peers) {
    _backlogBytes -= c->backlogBytes;
    c->backlog.clear();
    c->backlogBytes = 0;
    enet_peer_disconnect(c->peer, static_cast<uint32_t>(ErrorCode::RelayShutdown));
  }
  _backlogged.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  ENetEvent event;
  while (!_peers.empty() && std::chrono::steady_clock::now() < deadline) {
    if (enet_host_service(_host, &event, 10) > 0) {
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) _peers.erase(ConnectionOf(event.peer));
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  enet_host_flush(_host);
  enet_host_destroy(_host);  // frees every queued packet while the connections' counters still exist
  _host = nullptr;
  _limitedLog.Flush(std::chrono::steady_clock::now() + _options.logLimits.window);
}

void Relay::Evict(std::chrono::steady_clock::time_point now) {
  const auto joinTimeout = std::chrono::milliseconds(_options.joinTimeoutMs);
  for (auto& [id, c] : _peers) {
    if (c->evict != ErrorCode::None) continue;
    if (_registry->MembershipsOf(id) != 0) {
      c->idleSince = now;
    } else if (now - c->idleSince >= joinTimeout) {
      c->evict = ErrorCode::JoinTimeout;
      _toEvict.push_back(id);
    }
  }
  // Dropping one may mark others (the messages about its leaving can overflow their queues).
  while (!_toEvict.empty()) {
    const std::vector<uint64_t> batch = std::move(_toEvict);
    _toEvict.clear();
    for (uint64_t id : batch) {
      auto it = _peers.find(id);
      if (it == _peers.end()) continue;
      Connection& c = *it->second;
      const char* kind = "Relay: dropped an idle connection";
      std::string why = "it joined no session within " + std::to_string(_options.joinTimeoutMs) + " ms";
      if (c.evict == ErrorCode::ReceiverTooSlow) {
        ++_slowEvicted;
        kind = "Relay: dropped a slow receiver";
        why = c.evictReason + " (" + ErrorCodeName(c.evict) + ")";
      } else if (c.evict == ErrorCode::RelayCrowded) {
        ++_crowdEvicted;
        kind = "Relay: dropped an unsettled connection";
        why = c.evictReason + " (" + ErrorCodeName(c.evict) + ")";
      } else {
        ++_idleEvicted;
      }
      _limitedLog.Write(
          engine::LogType::Warning, kind,
          "Relay: dropped connection " + std::to_string(id) + " from " + DescribeAddress(c.peer->address) + ": " + why);
      // At once: the queued frames are freed now, and the slot is free for someone else.
      c.peer->data = nullptr;
      enet_peer_disconnect_now(c.peer, static_cast<uint32_t>(c.evict));
      Forget(id);
      _registry->Disconnect(id);
    }
  }
}

void Relay::KeepRoom(std::chrono::steady_clock::time_point now) {
  // Settled: a member of a session that has a member from another address.
  std::unordered_set<uint64_t> settled;
  _registry->VisitSessions([&](const std::vector<uint64_t>& members) {
    std::optional<uint32_t> first;
    bool mixed = false;
    for (uint64_t id : members) {
      auto it = _peers.find(id);
      if (it == _peers.end()) continue;
      const uint32_t host = it->second->peer->address.host;
      if (!first) first = host;
      mixed = mixed || host != *first;
    }
    if (mixed) settled.insert(members.begin(), members.end());
  });
  struct Candidate {
    std::chrono::steady_clock::time_point since;
    ENetPeer* peer;
    uint64_t id;  // 0 for a handshake
  };
  std::unordered_map<uint32_t, std::vector<Candidate>> byAddress;
  size_t candidates = 0, inUse = 0;
  std::unordered_map<const ENetPeer*, Handshake> handshakes;
  for (ENetPeer* peer = _host->peers; peer < _host->peers + _host->peerCount; ++peer) {
    if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
    ++inUse;
    Candidate candidate{now, peer, ConnectionOf(peer)};
    if (candidate.id == 0) {
      // A handshake that has not been answered (forged connect datagrams never are); one that
      // has is about to become a connection, and one past that is on its way out.
      if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer->state != ENET_PEER_STATE_CONNECTION_PENDING)
        continue;
      Handshake seen{peer->connectID, now};
      auto known = _handshakes.find(peer);
      if (known != _handshakes.end() && known->second.connectId == peer->connectID) seen = known->second;
      handshakes[peer] = seen;
      candidate.since = seen.since;
    } else {
      auto it = _peers.find(candidate.id);
      if (it == _peers.end() || it->second->evict != ErrorCode::None || settled.count(candidate.id) != 0) continue;
      candidate.since = it->second->opened;
    }
    byAddress[peer->address.host].push_back(candidate);
    ++candidates;
  }
  _handshakes = std::move(handshakes);
  const size_t freeSlots = _options.maxConnections - std::min(inUse, _options.maxConnections);
  size_t excess = candidates > _maxUnsettled ? candidates - _maxUnsettled : 0;
  if (freeSlots < _reservedSlots) excess = std::max(excess, _reservedSlots - freeSlots);
  if (excess == 0) return;
  for (auto& [host, list] : byAddress)
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.since > b.since; });
  const std::string why = "the relay was short of connections (" + std::to_string(candidates) + " unsettled, " +
                          std::to_string(freeSlots) + " free) and it shared no session with another address";
  for (; excess > 0; --excess) {
    // The address holding the most goes first, its oldest first (each list is newest first).
    std::vector<Candidate>* from = nullptr;
    for (auto& [host, list] : byAddress)
      if (!list.empty() && (from == nullptr || list.size() > from->size() ||
                            (list.size() == from->size() && list.back().since < from->back().since)))
        from = &list;
    if (from == nullptr) break;
    const Candidate victim = from->back();
    from->pop_back();
    if (victim.id == 0) {
      ++_crowdEvicted;
      _limitedLog.Write(
          engine::LogType::Warning, "Relay: dropped a handshake",
          "Relay: dropped a connection handshake from " + DescribeAddress(victim.peer->address) + ": " + why);
      _handshakes.erase(victim.peer);
      enet_peer_reset(victim.peer);
      continue;
    }
    Connection& c = *_peers.at(victim.id);
    c.evict = ErrorCode::RelayCrowded;
    c.evictReason = why;
    _toEvict.push_back(victim.id);
  }
}

void Relay::Handle(const ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      if (event.data != kProtocolVersion) {
        _limitedLog.Write(engine::LogType::Warning, "Relay: refused a connection (protocol version)",
                          "Relay: refused a connection from " + DescribeAddress(event.peer->address) +
                              ": protocol version " + std::to_string(event.data) + ", this relay speaks " +
                              std::to_string(kProtocolVersion));
        enet_peer_disconnect(event.peer, static_cast<uint32_t>(ErrorCode::VersionMismatch));
        return;
      }
      const uint64_t id = _nextConnection++;
      event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
      auto connection = std::make_unique<Connection>();
      connection->peer = event.peer;
      connection->enet.total = &_enetTotal;
      connection->opened = std::chrono::steady_clock::now();
      connection->idleSince = std::chrono::steady_clock::now();
      _peers[id] = std::move(connection);
      _openConnections = _peers.size();
      ++_connections;
      enet_peer_timeout(event.peer, 0, _options.linkTimeoutMs, _options.linkTimeoutMs);
      _limitedLog.Write(engine::LogType::Log, "Relay: connection opened",
                        "Relay: connection " + std::to_string(id) + " from " + DescribeAddress(event.peer->address));
      Deliver(id, Welcome{kRelayVersion + std::string(" (protocol ") + std::to_string(kProtocolVersion) + ")",
                          static_cast<uint32_t>(_options.limits.maxMessageBytes)});
      // Near the cap, make room at once rather than at the next sweep, so that connections opened
      // in a burst cannot hold every slot in between.
      if (_peers.size() > _maxUnsettled) KeepRoom(std::chrono::steady_clock::now());
      return;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const uint64_t id = ConnectionOf(event.peer);
      if (id != 0) {
        Count(_framesReceived);
        auto decoded = DecodeClientFrame(std::span(event.packet->data, event.packet->dataLength));
        if (decoded) {
          _registry->Handle(id, std::move(*decoded.message));
        } else {
          _registry->Refuse(id, 0, ErrorCode::MalformedFrame,
                            "frame of " + std::to_string(event.packet->dataLength) + " bytes: " + decoded.error);
        }
      }
      enet_packet_destroy(event.packet);
      return;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      const uint64_t id = ConnectionOf(event.peer);
      if (id == 0) return;
      Forget(id);
      event.peer->data = nullptr;
      _registry->Disconnect(id);
      _limitedLog.Write(engine::LogType::Log, "Relay: connection closed",
                        "Relay: connection " + std::to_string(id) + " closed");
      return;
    }
    case ENET_EVENT_TYPE_NONE:
      return;
  }
}

void Relay::Forget(uint64_t id) {
  auto it = _peers.find(id);
  if (it == _peers.end()) return;
  _backlogBytes -= it->second->backlogBytes;
  _backlogged.erase(id);
  _peers.erase(it);
  _openConnections = _peers.size();
}

void Relay::Deliver(uint64_t connection, const ServerMessage& message) {
  auto it = _peers.find(connection);
  if (it == _peers.end()) return;
  Connection& c = *it->second;
  if (c.evict != ErrorCode::None) return;
  if (std::string why = FrameLimitError(message); !why.empty()) {
    ++_unsendable;
    _limitedLog.Write(engine::LogType::Error, "Relay: did not send a frame",
                      "Relay: did not send a frame to connection " + std::to_string(connection) + ": " + why);
    return;
  }
  const auto* data = std::get_if<DataDelivery>(&message);
  if (Queue(connection, c, data != nullptr ? data->channel : Channel::ReliableOrdered, EncodeFrame(message),
            data != nullptr && !IsReliable(data->channel)) &&
      std::holds_alternative<Refused>(message))
    ++_refused;
}

void Relay::FanOut(std::span<const SessionRegistry::Recipient> recipients, ServerMessage& delivery) {
  // One recipient has nothing to share: its packet holds a copy, as any other frame's.
  if (recipients.size() == 1) return Deliver(recipients[0].connection, delivery);
  auto& data = std::get<DataDelivery>(delivery);
  const std::string why = FrameLimitError(delivery);
  // Recipients sent to at once share one copy of the frame; backlogs keep copies of their own.
  SharedFrame* frame = nullptr;
  for (size_t i = 0; i < recipients.size(); ++i) {
    const auto& r = recipients[i];
    auto it = _peers.find(r.connection);
    if (it == _peers.end() || it->second->evict != ErrorCode::None) continue;
    if (!why.empty()) {
      ++_unsendable;
      _limitedLog.Write(engine::LogType::Error, "Relay: did not send a frame",
                        "Relay: did not send a frame to connection " + std::to_string(r.connection) + ": " + why);
      continue;
    }
    if (frame == nullptr || r.slot != data.slot) {
      if (frame != nullptr) frame->Release();
      data.slot = r.slot;
      frame = SharedFrame::Make(EncodeFrame(delivery), recipients.size() - i);
    }
    Queue(r.connection, *it->second, data.channel, frame->bytes(), !IsReliable(data.channel), frame);
  }
  if (frame != nullptr) frame->Release();
}

bool Relay::Queue(uint64_t id, Connection& c, Channel channel, std::span<const uint8_t> frame, bool droppable,
                  SharedFrame* shared) {
  if (!Fits(id, c, frame.size(), droppable)) return false;
  if (c.backlog.empty() && c.enet.bytes < kEnetWindowBytes && c.enet.frames < kEnetWindowFrames) {
    Send(id, c, channel, frame, shared);
    return true;
  }
  c.backlogBytes += frame.size();
  _backlogBytes += frame.size();
  c.backlog.push_back({channel, std::vector<uint8_t>(frame.begin(), frame.end())});
  if (c.Held() > _peakQueuedBytes) _peakQueuedBytes = c.Held();
  Feed(id, c);
  return true;
}

void Relay::QueueDownload(uint64_t connection, uint32_t slot) {
  auto it = _peers.find(connection);
  if (it == _peers.end() || it->second->evict != ErrorCode::None) return;
  Queued download;
  download.download = true;
  download.slot = slot;
  it->second->backlog.push_back(std::move(download));
  Feed(connection, *it->second);
}

bool Relay::Fits(uint64_t id, Connection& c, size_t bytes, bool droppable) {
  auto refuse = [&](std::string why) {
    if (droppable) {
      ++_droppedUnreliable;  // unreliable data may be lost; the receiver stays
    } else {
      MarkSlow(id, c, std::move(why));
    }
    return false;
  };
  if (c.Held() + bytes > _options.maxQueuedBytes)
    return refuse("more than " + std::to_string(_options.maxQueuedBytes) + " bytes were queued for it");
  if (c.enet.frames + c.backlog.size() + 1 > _options.maxQueuedFrames)
    return refuse("more than " + std::to_string(_options.maxQueuedFrames) + " frames were queued for it");
  // Over the relay's budget the longest queue goes first, whoever it belongs to: a reading
  // member's queue stays short, so the ones that go are those that do not read.
  for (;;) {
    size_t total = _enetTotal.bytes + _backlogBytes;
    for (uint64_t going : _toEvict) {
      auto g = _peers.find(going);
      if (g != _peers.end()) total -= g->second->enet.bytes;  // freed when it is dropped
    }
    if (total + bytes <= _options.maxTotalQueuedBytes) return true;
    const std::string why = "its queue of " + std::to_string(c.Held()) +
                            " bytes was the longest when all queues passed " +
                            std::to_string(_options.maxTotalQueuedBytes) + " bytes";
    uint64_t worstId = 0;
    Connection* worst = nullptr;
    for (auto& [other, o] : _peers)
      if (o->evict == ErrorCode::None && (worst == nullptr || o->Held() > worst->Held())) {
        worst = o.get();
        worstId = other;
      }
    if (worst == nullptr || worst == &c || worst->Held() <= c.Held()) return refuse(why);
    MarkSlow(worstId, *worst,
             "its queue of " + std::to_string(worst->Held()) + " bytes was the longest when all queues passed " +
                 std::to_string(_options.maxTotalQueuedBytes) + " bytes");
  }
}

void Relay::MarkSlow(uint64_t id, Connection& c, std::string why) {
  c.evict = ErrorCode::ReceiverTooSlow;  // dropped after the current request, not mid-way through it
  c.evictReason = std::move(why);
  _toEvict.push_back(id);
  _backlogBytes -= c.backlogBytes;
  c.backlog.clear();
  c.backlogBytes = 0;
  _backlogged.erase(id);
}

void Relay::Feed(uint64_t id, Connection& c) {
  while (!c.backlog.empty() && c.enet.bytes < kEnetWindowBytes && c.enet.frames < kEnetWindowFrames) {
    Queued& next = c.backlog.front();
    if (!next.download) {
      c.backlogBytes -= next.frame.size();
      _backlogBytes -= next.frame.size();
      Send(id, c, next.channel, next.frame);
      c.backlog.pop_front();
      continue;
    }
    const KeyValueStore::Entry* entry = _registry->StoredValue(id, next.slot, next.nextValue++);
    if (entry == nullptr) {
      c.backlog.pop_front();  // every value sent, or the membership ended
      continue;
    }
    const ServerMessage update = ValueUpdated{next.slot, entry->key, entry->value};
    if (std::string why = FrameLimitError(update); !why.empty()) {
      ++_unsendable;
      _limitedLog.Write(engine::LogType::Error, "Relay: did not send a frame",
                        "Relay: did not send a stored value to connection " + std::to_string(id) + ": " + why);
      continue;
    }
    Send(id, c, Channel::ReliableOrdered, EncodeFrame(update));
  }
  if (c.backlog.empty()) {
    _backlogged.erase(id);
  } else {
    _backlogged.insert(id);
  }
}

void Relay::Send(uint64_t id, Connection& c, Channel channel, std::span<const uint8_t> frame, SharedFrame* shared) {
  if (shared != nullptr ? shared->Send(c.peer, channel, c.enet) : SendFrame(c.peer, channel, frame, &c.enet)) {
    Count(_framesSent);
    if (c.Held() > _peakQueuedBytes) _peakQueuedBytes = c.Held();
  } else {
    _limitedLog.Write(engine::LogType::Warning, "Relay: could not queue a frame",
                      "Relay: ENet could not queue a frame for connection " + std::to_string(id));
  }
}

int RunRelay(const RelayOptions& options, engine::LogType logLevel) {
  const engine::StopSignals stop;  // before the relay thread starts, which inherits the mask
  int status = 0;
  engine::LogPrinter printer(logLevel);
  {
    Relay relay(options);
    engine::Subscription printing =
        relay.log().logMessageReceived().Subscribe([&printer](const std::string& message, const std::string&,
                                                              engine::LogType type) { printer.Print(type, message); });
    std::string error;
    if (!relay.Start(error)) {
      printer.Print(engine::LogType::Error, "torv relay: " + error);
      status = 1;
    } else {
      stop.Wait([&] { return !relay.Running(); });
      relay.Stop();
    }
  }
  return status;
}

}  // namespace arplatform::net
