// One networking session object of a device: join a session by its identifier bytes, see its
// peers, send tagged messages on four channels and store persistent key-value pairs.
//
//   auto networking = service.Create();               // NetworkingService of this device
//   auto s = networking->Connected().Subscribe([](const ConnectedArgs& a) { ... });
//   networking->Join("ABCDEF");                       // connected arrives on a later Pump
//   networking->BroadcastData(4, bytes, Channel::ReliableOrdered);
//   networking->Release();                            // when the owner is destroyed
//
// States: initialized (made, or after a disconnection) → joining (Join) → connected; back to
// initialized with Disconnected (Leave, the host left, the relay was lost) or ConnectionFailed
// (the join was refused or the relay could not be reached); Join may then be called again.
// Release ends it from any state; the object is then inert and every call is ignored.
//
// - Leave: leaves the session. This device gets Disconnected (when it was connected); the others
//   get PeerRemoved, or Disconnected when the leaver was the host. Stored values stay.
// - Host leaving: the session closes for every member (Disconnected); its stored values stay, and
//   the next device to join the identifier becomes the host of a fresh membership.
// - Release (dispose): Leave if needed, then deinitialize: Deinitialized is raised on the next
//   Pump, the service forgets the object (late subscribers to the created notification are no
//   longer told of it) and no further event is raised.
// - On joining, Connected comes first, then PeerAdded for each peer already present (join order),
//   then PersistentKeyValueUpdated for each stored value. Disconnected implies that every peer is
//   gone; no PeerRemoved is raised for them. Over a relay, unreliable data of a peer that has just
//   joined may overtake its PeerAdded; reliable data never does.
//
// All events are raised from NetworkingService::Pump on the pumping thread; calls must come
// from that thread too. Held by shared_ptr: the service keeps one until Release, followers of a
// session keep a weak_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arplatform/net/channel.h"
#include "arplatform/net/networking_events.h"
#include "arplatform/net/peer.h"
#include "arplatform/net/protocol.h"
#include "engine/core/event.h"
#include "engine/core/log.h"

namespace arplatform::net {

class NetworkingService;

class NetworkingSession : public std::enable_shared_from_this<NetworkingSession> {
 public:
  enum class State { Initialized, Joining, Connected, Released };

  NetworkingSession(const NetworkingSession&) = delete;
  NetworkingSession& operator=(const NetworkingSession&) = delete;
  ~NetworkingSession();

  // Joins the session named by `identifier` (1 to 256 bytes). `token` and `timestamp` are passed
  // to the backend, which does not check them. Ignored with a warning unless initialized.
  void Join(std::span<const uint8_t> identifier, std::span<const uint8_t> token = {}, int64_t timestamp = 0);
  // Joins the session named by the UTF-8 bytes of `identifier`.
  void Join(std::string_view identifier);
  void Leave();
  void Release();

  State state() const { return _state; }
  bool IsConnected() const { return _state == State::Connected; }
  bool IsReleased() const { return _state == State::Released; }
  // The own and the host peer while connected; empty peers otherwise.
  const Peer& Self() const { return _self; }
  const Peer& Host() const { return _host; }
  bool IsHost() const { return IsConnected() && _self == _host; }
  // The other members, in join order.
  const std::vector<Peer>& OtherPeers() const { return _peers; }
  // The identifier bytes of the last Join.
  const std::vector<uint8_t>& SessionIdentifier() const { return _identifier; }
  // The backend's version text (NetworkingService::ArBackendVersion); empty once released.
  std::string ArBackendVersion() const;

  // Sending does nothing unless connected. Peers that are not members are skipped. With
  // `sendToSelf` this device receives the message too, on a later Pump like everyone else.
  // Messages above the backend's size limit are refused and logged.
  void SendDataToPeer(uint32_t tag, std::span<const uint8_t> data, const Peer& peer, Channel channel,
                      bool sendToSelf = false);
  void SendDataToPeers(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers, Channel channel,
                       bool sendToSelf = false);
  // To every other member.
  void BroadcastData(uint32_t tag, std::span<const uint8_t> data, Channel channel, bool sendToSelf = false);
  // Stores `value` under `key` (1 to 256 bytes of UTF-8) for the session. Every member, this one
  // included, then gets PersistentKeyValueUpdated; the store keeps the value across sessions and
  // relay restarts. Does nothing unless connected.
  void StorePersistentKeyValue(std::string_view key, std::span<const uint8_t> value);

  // Traffic of platform layers (shared AR poses, replication) on the same session; it is raised
  // by PlatformDataReceived only, never by PeerDataReceived. An empty `peers` means broadcast.
  void SendPlatformData(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers, Channel channel);

  engine::Event<const ConnectedArgs&>& Connected() { return _connected; }
  engine::Event<uint32_t>& ConnectionFailed() { return _connectionFailed; }  // an ErrorCode value
  engine::Event<>& Disconnected() { return _disconnected; }
  engine::Event<>& Deinitialized() { return _deinitialized; }
  engine::Event<const Peer&>& PeerAdded() { return _peerAdded; }
  engine::Event<const Peer&>& PeerRemoved() { return _peerRemoved; }
  engine::Event<const PeerDataReceivedArgs&>& PeerDataReceived() { return _dataReceived; }
  engine::Event<const KeyValueUpdatedArgs&>& PersistentKeyValueUpdated() { return _keyValueUpdated; }
  engine::Event<const PeerDataReceivedArgs&>& PlatformDataReceived() { return _platformDataReceived; }

 private:
  friend class NetworkingService;
  NetworkingSession(NetworkingService& service, engine::Log* log) : _service(&service), _log(log) {}
  engine::Log& log() const { return _log != nullptr ? *_log : engine::Log::Current(); }

  void Send(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers, Channel channel, uint8_t flags);
  // Called by the service's pump with a message for this object's current slot.
  void Apply(ServerMessage& message);
  void ResetMembership();

  NetworkingService* _service;  // null once released or once the service is gone
  engine::Log* _log;            // the service's log; null: the thread's current log
  State _state = State::Initialized;
  uint32_t _slot = 0;
  std::vector<uint8_t> _identifier;
  Peer _self;
  Peer _host;
  std::vector<Peer> _peers;
  uint32_t _nextSequence[kChannelCount] = {};
  std::unordered_map<Peer, uint32_t> _lastOrderedSequence;  // UnreliableOrdered stale filter

  engine::Event<const ConnectedArgs&> _connected;
  engine::Event<uint32_t> _connectionFailed;
  engine::Event<> _disconnected;
  engine::Event<> _deinitialized;
  engine::Event<const Peer&> _peerAdded;
  engine::Event<const Peer&> _peerRemoved;
  engine::Event<const PeerDataReceivedArgs&> _dataReceived;
  engine::Event<const KeyValueUpdatedArgs&> _keyValueUpdated;
  engine::Event<const PeerDataReceivedArgs&> _platformDataReceived;
};

}  // namespace arplatform::net
