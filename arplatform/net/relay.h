// The relay server: lets devices in separate processes and on separate machines share sessions.
// It speaks the wire protocol of docs/relay-protocol.md over ENet and applies the same session
// rules as the in-process hub (session_registry.h); values live in SQLite (key_value_store.h).
//
// What it guarantees: every delivered message carries the real sender (a client cannot speak
// as another peer); no message or value crosses sessions; requests above the limits, frames that
// do not decode and requests for sessions the connection has not joined are refused with a
// Refused frame to the sender and a log line, and nothing else changes; a stored value is on
// disk before anyone hears of it, so a restart (or a crash) loses no acknowledged value.
// Under abuse it stays open to others: connections per source address are capped, connections
// that join nothing are dropped after a few seconds, connections and handshakes that share no
// session with another address are capped in all and a few slots are kept free for newcomers
// (past either, those of the address holding the most go first, the oldest first), what is
// queued for a receiver that does not read is bounded per connection and in all (past it,
// unreliable data is skipped and otherwise the receiver is dropped), and repeated log lines are
// rate-limited.
//
// Frames for a connection wait in the relay's own backlog and go to ENet only while ENet holds
// little for it (a window of bytes and frames), so a member that does not read costs ENet no work
// and the others keep their latency; a joiner's stored values are read from the session as that
// window drains, never copied out whole.
//
//   Relay relay({.bindAddress = "127.0.0.1", .port = 0, .databasePath = "relay.sqlite3"});
//   std::string error;
//   if (!relay.Start(error)) ...;      // binds, opens the database, starts the relay thread
//   relay.Port();                      // the bound port (a free one when 0 was asked for)
//   relay.Stop();                      // tells every client, then joins the thread
//
// The relay runs on a thread of its own and writes to its own log (subscribe to log() before
// Start; handlers run on the relay thread). Start, Stop, Port and Stats may be called from any
// one controlling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/enet_transport.h"
#include "arplatform/net/key_value_store.h"
#include "arplatform/net/log_limiter.h"
#include "arplatform/net/protocol.h"
#include "arplatform/net/session_registry.h"
#include "engine/core/log.h"

namespace arplatform::net {

// The defaults are documented in docs/relay-protocol.md ("Abuse limits"); `torv relay` sets them
// from its options.
struct RelayOptions {
  std::string bindAddress = "127.0.0.1";  // this machine only, unless told otherwise
  uint16_t port = kDefaultRelayPort;      // 0 binds a free port, see Relay::Port
  std::string databasePath = "torv-relay.sqlite3";
  Limits limits;
  size_t maxConnections = 1024;          // ENet allows at most 4095
  size_t maxConnectionsPerAddress = 32;  // per source IPv4 address, half-open handshakes included
  uint32_t linkTimeoutMs = 60000;        // a silent client is dropped after this long (see enet_transport.h)
  uint32_t joinTimeoutMs = 5000;         // a connection holding no membership this long is dropped
  // Connections and handshakes in progress that share no session with a member from another
  // address ("unsettled"), at most; 0: half of maxConnections.
  size_t maxUnsettled = 0;
  size_t reservedSlots = 0;  // kept free for newcomers by dropping unsettled ones; 0: maxConnections / 16, at least 2
  size_t maxQueuedBytes = 16u << 20;       // per connection: frames queued and not yet acknowledged
  size_t maxQueuedFrames = 16384;          // per connection: the same, counted in frames
  size_t maxTotalQueuedBytes = 64u << 20;  // every connection together; past it the longest queue goes
  LogLimiter::Options logLimits;           // refusals, socket errors and connection lines per kind
  uint64_t seed = 0;                       // peer identifiers; 0 draws a seed from the system
};

struct RelayStats {
  uint64_t connections = 0;  // connections admitted since Start
  uint64_t framesReceived = 0;
  uint64_t framesSent = 0;
  uint64_t refused = 0;            // Refused frames sent
  uint64_t idleEvicted = 0;        // connections dropped for joining nothing (JoinTimeout)
  uint64_t slowEvicted = 0;        // connections dropped for a full queue (ReceiverTooSlow)
  uint64_t crowdEvicted = 0;       // unsettled connections and handshakes dropped for room (RelayCrowded)
  uint64_t droppedUnreliable = 0;  // unreliable deliveries skipped because the receiver's queue was full
  size_t openConnections = 0;
  uint64_t unsendable = 0;     // frames not sent because the protocol cannot express them
  size_t peakQueuedBytes = 0;  // the most ever queued for one connection
  size_t queuedBytes = 0;      // queued for every connection now
  double cpuSeconds = 0.0;     // CPU time of the relay thread
};

class Relay {
 public:
  explicit Relay(RelayOptions options);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // False with `error` naming the address or file when binding or opening the database fails.
  bool Start(std::string& error);
  // Disconnects every client with RelayShutdown, waits briefly for them to hear it, joins.
  void Stop();
  bool Running() const { return _running.load(); }
  uint16_t Port() const { return _port; }
  RelayStats Stats() const;
  engine::Log& log() { return _log; }

 private:
  void Loop();
  // ENet's hook for every datagram received: notes when each address was last heard from.
  static int NoteDatagram(ENetHost* host, ENetEvent* event);
  void Handle(const ENetEvent& event);
  // A frame or a store download waiting in a connection's backlog.
  struct Queued {
    Channel channel = Channel::ReliableOrdered;
    std::vector<uint8_t> frame;
    bool download = false;  // the stored values of membership `slot`, from `nextValue` on
    uint32_t slot = 0;
    size_t nextValue = 0;
  };
  struct Connection {
    ENetPeer* peer = nullptr;
    EnetTally enet;  // kept by SendFrame's release hook, so it must outlive the peer's packets
    std::deque<Queued> backlog;
    size_t backlogBytes = 0;
    std::chrono::steady_clock::time_point opened;
    std::chrono::steady_clock::time_point idleSince;  // when it last held no membership
    ErrorCode evict = ErrorCode::None;                // set while the registry is mid-request
    std::string evictReason;
    size_t Held() const { return enet.bytes + backlogBytes; }  // queued in all
  };

  void Deliver(uint64_t connection, const ServerMessage& message);
  // One data message to all its recipients, encoded once for each run of recipients sharing a slot.
  void FanOut(std::span<const SessionRegistry::Recipient> recipients, ServerMessage& delivery);
  // Queues a frame within the bounds (false when it does not fit, see Fits), straight to ENet
  // while the backlog is empty and ENet's window has room (through `shared` when given, whose
  // bytes `frame` is).
  bool Queue(uint64_t id, Connection& c, Channel channel, std::span<const uint8_t> frame, bool droppable,
             SharedFrame* shared = nullptr);
  void QueueDownload(uint64_t connection, uint32_t slot);
  // Whether a frame of `bytes` more fits the connection's bound and the relay's; when it does
  // not, the frame is skipped (`droppable`) or the connection marked for dropping.
  bool Fits(uint64_t id, Connection& c, size_t bytes, bool droppable);
  void MarkSlow(uint64_t id, Connection& c, std::string why);
  // Hands the connection's backlog to ENet while ENet's window for it has room.
  void Feed(uint64_t id, Connection& c);
  void Send(uint64_t id, Connection& c, Channel channel, std::span<const uint8_t> frame, SharedFrame* shared = nullptr);
  // Forgets a connection whose ENet peer is gone or going.
  void Forget(uint64_t id);
  // Marks unsettled connections, and resets handshakes, while there are more of them than the
  // cap or fewer free slots than the reserve.
  void KeepRoom(std::chrono::steady_clock::time_point now);
  // Drops connections marked for eviction and those idle past the join timeout.
  void Evict(std::chrono::steady_clock::time_point now);
  void Drain();

  RelayOptions _options;
  engine::Log _log;
  LogLimiter _limitedLog;
  std::unique_ptr<KeyValueStore> _store;
  std::unique_ptr<SessionRegistry> _registry;
  ENetHost* _host = nullptr;
  uint16_t _port = 0;
  std::thread _thread;
  std::atomic<bool> _stop{false};
  std::atomic<bool> _running{false};
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> _peers;
  std::unordered_set<uint64_t> _backlogged;  // connections with a backlog
  size_t _backlogBytes = 0;                  // in every backlog
  EnetTally _enetTotal;                      // what ENet holds for every connection
  std::vector<uint64_t> _toEvict;
  struct Handshake {
    uint32_t connectId = 0;
    std::chrono::steady_clock::time_point since;
  };
  std::unordered_map<const ENetPeer*, Handshake> _handshakes;  // first seen, for the oldest-first order
  size_t _maxUnsettled = 0, _reservedSlots = 0;                // the options, defaults resolved
  std::unordered_map<uint64_t, uint32_t> _heard;               // address and port: ENet time last heard from
  uint64_t _nextConnection = 1;
  std::atomic<uint64_t> _connections{0}, _framesReceived{0}, _framesSent{0}, _refused{0};
  std::atomic<uint64_t> _idleEvicted{0}, _slowEvicted{0}, _crowdEvicted{0}, _droppedUnreliable{0}, _unsendable{0};
  std::atomic<size_t> _openConnections{0}, _peakQueuedBytes{0}, _queuedBytes{0};
  std::atomic<double> _cpuSeconds{0.0};
};

// Runs a relay until SIGINT or SIGTERM, printing its log lines of `logLevel` and above to
// standard error (engine::LogPrinter: time stamp, level, text). Returns 0 after a clean stop, 1
// when the relay could not start (the reason as an error line). The `torv relay` command calls
// this.
int RunRelay(const RelayOptions& options, engine::LogType logLevel = engine::LogType::Log);

}  // namespace arplatform::net
