/*
 * Holds one device's membership in a session and moves it between Initialized, Joining, Connected
 * and Released. Outgoing calls become request messages handed to the service; answers and traffic
 * come back through Apply, which updates the state and raises the matching event. Leave and
 * Release change the state at once but queue their events for a later Pump. Leaving, a refusal or
 * a closed session brings the object back to Initialized, ready for another Join, while Released
 * is final.
 */
#include "arplatform/net/networking_session.h"

#include <algorithm>

#include "arplatform/net/networking_service.h"
#include "arplatform/net/text_util.h"

namespace arplatform::net {

namespace {

// Merges one lambda per message type into a single visitor. A message type without a handler then
// fails to compile instead of being ignored at run time.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// True when `next` comes after `last` in 32-bit serial-number order.
bool IsNewer(uint32_t next, uint32_t last) { return static_cast<int32_t>(next - last) > 0; }

}  // namespace

NetworkingSession::~NetworkingSession() = default;

void NetworkingSession::Join(std::span<const uint8_t> identifier, std::span<const uint8_t> token, int64_t timestamp) {
  if (_service == nullptr) {
    log().Warning("Networking: Join ignored: the networking object has been released");
    return;
  }
  if (_state != State::Initialized) {
    log().Warning("Networking: Join ignored: already joining or connected to session " + Printable(_identifier));
    return;
  }
  _identifier.assign(identifier.begin(), identifier.end());
  // Has to come before the new slot is taken, since it sets _slot to 0.
  ResetMembership();
  _state = State::Joining;
  _slot = _service->NewSlot(*this);
  _service->Submit(JoinRequest{_slot, timestamp, _identifier, Bytes(token.begin(), token.end())});
}

void NetworkingSession::Join(std::string_view identifier) {
  // Takes the characters as raw bytes; the length comes from the view, so no terminator is needed.
  Join(std::span(reinterpret_cast<const uint8_t*>(identifier.data()), identifier.size()));
}

void NetworkingSession::Leave() {
  // Leaving when there is nothing to leave is a silent no-op, which lets Release call this in any
  // state.
  if (_service == nullptr || (_state != State::Joining && _state != State::Connected)) return;
  const bool wasConnected = _state == State::Connected;
  // The slot is needed for the request and for the table entry, so both steps precede the reset
  // that clears it.
  _service->Submit(LeaveRequest{_slot});
  _service->ForgetSlot(_slot);
  ResetMembership();
  _state = State::Initialized;
  // Giving up a join that is still in progress raises no event, because Connected was never raised
  // for it. The queued item holds a shared reference, so the object lives until the event is out.
  if (wasConnected) _service->Queue({NetworkingService::Item::Kind::Disconnected, shared_from_this(), {}});
}

void NetworkingSession::Release() {
  if (_service == nullptr) return;
  // Must run while _service is still set, or the backend would not be told and no Disconnected
  // would be queued.
  Leave();
  _state = State::Released;
  NetworkingService* service = std::exchange(_service, nullptr);
  // Queued before Forget: the item's reference keeps the object alive when the service drops its
  // own.
  service->Queue({NetworkingService::Item::Kind::Deinitialized, shared_from_this(), {}});
  service->Forget(*this);
}

std::string NetworkingSession::ArBackendVersion() const {
  return _service != nullptr ? _service->ArBackendVersion() : std::string();
}

void NetworkingSession::ResetMembership() {
  _slot = 0;
  _self = {};
  _host = {};
  _peers.clear();
  // Numbering starts again with each membership. The receive side is cleared as well, or a sender
  // starting over at 1 could be judged stale against an old, higher number.
  std::fill(std::begin(_nextSequence), std::end(_nextSequence), 0u);
  _lastOrderedSequence.clear();
}

void NetworkingSession::SendDataToPeer(uint32_t tag, std::span<const uint8_t> data, const Peer& peer, Channel channel,
                                       bool sendToSelf) {
  Send(tag, data, std::span(&peer, 1), channel, sendToSelf ? kFlagSendToSelf : 0);
}

void NetworkingSession::SendDataToPeers(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers,
                                        Channel channel, bool sendToSelf) {
  Send(tag, data, peers, channel, sendToSelf ? kFlagSendToSelf : 0);
}

void NetworkingSession::BroadcastData(uint32_t tag, std::span<const uint8_t> data, Channel channel, bool sendToSelf) {
  Send(tag, data, {}, channel, static_cast<uint8_t>(kFlagBroadcast | (sendToSelf ? kFlagSendToSelf : 0)));
}

void NetworkingSession::SendPlatformData(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers,
                                         Channel channel) {
  // With no peers named, platform data goes to the whole session; the same empty list in
  // SendDataToPeers sends nothing unless sendToSelf is set.
  Send(tag, data, peers, channel, static_cast<uint8_t>(kFlagPlatform | (peers.empty() ? kFlagBroadcast : 0)));
}

void NetworkingSession::Send(uint32_t tag, std::span<const uint8_t> data, std::span<const Peer> peers, Channel channel,
                             uint8_t flags) {
  if (!IsConnected()) return;
  const bool broadcast = (flags & kFlagBroadcast) != 0;
  // Returns before a sequence number is used up, as there is nobody to send to.
  if (!broadcast && peers.empty() && (flags & kFlagSendToSelf) == 0) return;
  DataRequest request;
  request.slot = _slot;
  request.sender = _self;
  request.channel = channel;
  request.flags = flags;
  request.tag = tag;
  // Counted per channel, not per recipient, and the first message gets 1. A peer may see gaps:
  // with sends to B, C and B again, B receives 1 and 3. The receiver needs rising numbers, not
  // consecutive ones.
  request.sequence = ++_nextSequence[static_cast<int>(channel)];
  if (!broadcast) request.recipients.assign(peers.begin(), peers.end());
  request.payload.assign(data.begin(), data.end());
  _service->Submit(std::move(request));
}

void NetworkingSession::StorePersistentKeyValue(std::string_view key, std::span<const uint8_t> value) {
  if (!IsConnected()) return;
  _service->Submit(StoreValueRequest{_slot, std::string(key), Bytes(value.begin(), value.end())});
}

void NetworkingSession::Apply(ServerMessage& message) {
  // Remembers which membership the message belongs to. Leaving sets _slot to 0 and a rejoin takes
  // a new number, so comparing slots also notices a handler that left and joined again.
  const uint32_t slot = _slot;
  // A handler may leave or release this object; later steps of the same message then stop.
  auto current = [&] { return _slot == slot && _state != State::Released; };
  std::visit(Overloaded{
                 [&](Joined& m) {
                   if (_state != State::Joining) return;
                   _state = State::Connected;
                   _self = m.self;
                   _host = m.host;
                   // The full peer list is in place before Connected is raised, so its handlers
                   // can already read it.
                   _peers = m.peers;
                   _connected.Invoke(ConnectedArgs{_self, _host});
                   // Walks the message's list, not _peers, which a handler can clear by leaving.
                   for (const Peer& p : m.peers) {
                     if (!current()) return;
                     _peerAdded.Invoke(p);
                   }
                 },
                 [&](JoinRefused& m) {
                   if (_state != State::Joining) return;
                   log().Info("Networking: could not join session " + Printable(_identifier) + ": " +
                              ErrorCodeName(m.code) + " (error " + std::to_string(static_cast<uint32_t>(m.code)) + ")");
                   // The session is fully back in Initialized before the event, so a
                   // ConnectionFailed handler may call Join again.
                   _service->ForgetSlot(_slot);
                   ResetMembership();
                   _state = State::Initialized;
                   _connectionFailed.Invoke(static_cast<uint32_t>(m.code));
                 },
                 [&](PeerJoined& m) {
                   // A peer already listed is ignored, so it is not added or announced twice.
                   if (!IsConnected() || std::find(_peers.begin(), _peers.end(), m.peer) != _peers.end()) return;
                   _peers.push_back(m.peer);
                   _peerAdded.Invoke(m.peer);
                 },
                 [&](PeerLeft& m) {
                   auto it = std::find(_peers.begin(), _peers.end(), m.peer);
                   if (!IsConnected() || it == _peers.end()) return;
                   // Removed before the event, so handlers see the list without the peer that
                   // left.
                   _peers.erase(it);
                   _lastOrderedSequence.erase(m.peer);
                   _peerRemoved.Invoke(m.peer);
                 },
                 [&](SessionClosed& m) {
                   if (_state != State::Connected) return;
                   log().Info("Networking: disconnected from session " + Printable(_identifier) + ": " +
                              ErrorCodeName(m.reason));
                   _service->ForgetSlot(_slot);
                   // Reset before the event, as with a refused join, so a Disconnected handler can
                   // rejoin at once.
                   ResetMembership();
                   _state = State::Initialized;
                   _disconnected.Invoke();
                 },
                 [&](DataDelivery& m) {
                   if (!IsConnected()) return;
                   if (m.channel == Channel::UnreliableOrdered) {
                     // The first message from a sender is accepted whatever its number and becomes
                     // the mark for later ones.
                     auto [it, fresh] = _lastOrderedSequence.try_emplace(m.sender, m.sequence);
                     if (!fresh) {
                       // The signed difference survives wrap-around: after 0xFFFFFFFF, the number
                       // 1 gives 2 and is accepted. After 5, the number 4 gives -1 and 5 gives 0,
                       // so both are dropped.
                       if (!IsNewer(m.sequence, it->second)) return;  // stale or duplicate
                       it->second = m.sequence;
                     }
                   }
                   // Takes the payload out of the message without copying it; the handlers share
                   // this one object by reference.
                   PeerDataReceivedArgs args{m.sender, m.tag, m.channel, std::move(m.payload)};
                   if ((m.flags & kFlagPlatform) != 0) {
                     _platformDataReceived.Invoke(args);
                   } else {
                     _dataReceived.Invoke(args);
                   }
                 },
                 [&](ValueUpdated& m) {
                   // Values that arrive outside a connected membership are dropped without an
                   // event.
                   if (!IsConnected()) return;
                   _keyValueUpdated.Invoke(KeyValueUpdatedArgs{std::move(m.key), std::move(m.value)});
                 },
                 [&](Welcome&) {},
                 [&](Refused&) {},
             },
             message);
}

}  // namespace arplatform::net
