/*
 * Carries a device's session messages to and from a relay over a single ENet link. A Join
 * submitted while the link is idle starts it, messages submitted while it opens wait in _pending,
 * and the connect event sends them in order. Submit only queues or sends; Poll services the link
 * and hands over every answer. _memberships records whether each slot is still waiting or already
 * joined, which decides how the loss of the link is reported to it.
 */
#include "arplatform/net/enet_transport.h"

#include <charconv>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"

namespace arplatform::net {

bool ParseRelayAddress(std::string_view text, RelayClientOptions& options, std::string& error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "relay address \"" + std::string(text) + "\" is not HOST:PORT";
    return false;
  }
  const std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);
  // The split was at the last colon, so "a:b:7777" leaves the host "a:b", and a colon still in it
  // marks an IPv6 form. front() is valid because an empty host was refused above.
  if (host.find(':') != std::string_view::npos || host.front() == '[') {
    error = "relay address \"" + std::string(text) + "\": only IPv4 addresses and host names are supported";
    return false;
  }
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars stops at the first character that is not a digit: "77x" gives 77 with `end` at the
  // x, so only comparing `end` with the end of the text rejects it. A number too large for
  // unsigned shows up in `ec`.
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) {
    error = "relay address \"" + std::string(text) + "\": port \"" + std::string(portText) + "\" is not 1 to 65535";
    return false;
  }
  // Written only after all checks, so a failed parse leaves `options` as it was.
  options.host = std::string(host);
  options.port = static_cast<uint16_t>(port);
  return true;
}

EnetTransport::EnetTransport(RelayClientOptions options, engine::Log* log) : _options(std::move(options)), _log(log) {}

EnetTransport::~EnetTransport() {
  if (_peer != nullptr) {
    // The relay takes a disconnect as leaving every session; no need to wait for its answer.
    if (_link == Link::Connected) {
      enet_peer_disconnect_now(_peer, 0);
    } else {
      enet_peer_reset(_peer);
    }
  }
  if (_host != nullptr) {
    enet_host_flush(_host);
    enet_host_destroy(_host);
  }
}

bool EnetTransport::StartLink(ErrorCode& failure) {
  // Holds for each failure below except a name that does not resolve, which replaces it.
  failure = ErrorCode::Unreachable;
  if (!EnsureEnetInitialized()) {
    log().Error("Networking: ENet could not be initialized");
    return false;
  }
  // The host outlives a lost link, so a reconnect reuses it and only makes a new peer.
  if (_host == nullptr) {
    _host = enet_host_create(nullptr, 1, kEnetChannelCount, 0, 0);
    if (_host == nullptr) {
      log().Error("Networking: could not open a UDP socket for the relay link");
      return false;
    }
    _host->maximumPacketSize = kMaxFrameBytes;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, _options.host.c_str()) != 0) {
    log().Warning("Networking: relay host \"" + _options.host + "\" does not resolve");
    failure = ErrorCode::AddressInvalid;
    return false;
  }
  address.port = _options.port;
  // The protocol version travels as ENet's connect data, so the relay can judge it before any
  // frame arrives.
  _peer = enet_host_connect(_host, &address, kEnetChannelCount, kProtocolVersion);
  if (_peer == nullptr) {
    log().Error("Networking: could not start a connection to the relay at " + Where());
    return false;
  }
  // Minimum and maximum are equal, so the first argument (0, ENet's default limit) has no effect:
  // the peer is given up once traffic has gone unacknowledged for that one duration.
  enet_peer_timeout(_peer, 0, _options.connectTimeoutMs, _options.connectTimeoutMs);
  _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_options.connectTimeoutMs);
  _link = Link::Connecting;
  enet_host_flush(_host);
  return true;
}

void EnetTransport::Submit(ClientMessage message) {
  if (const auto* join = std::get_if<JoinRequest>(&message)) {
    // Recorded before the link is tried, so that LinkDown finds the slot and answers it even when
    // StartLink fails at once.
    _memberships[join->slot] = false;
  } else if (const auto* leave = std::get_if<LeaveRequest>(&message)) {
    _memberships.erase(leave->slot);
    if (_link == Link::Idle) return;
  }
  if (_link == Link::Idle) {
    if (!std::holds_alternative<JoinRequest>(message)) return;  // nothing to say to a relay we are not linked to
    ErrorCode failure = ErrorCode::None;
    if (!StartLink(failure)) {
      // Submit has no output list, so the refusal waits in _local until the next Poll.
      LinkDown(false, failure, 0, _local);
      return;
    }
  }
  if (_link == Link::Connecting) {
    // A Leave waits here too, behind the Join it follows, so the relay gets both in order.
    _pending.push_back(std::move(message));
    return;
  }
  Send(message);
  enet_host_flush(_host);
}

void EnetTransport::Send(const ClientMessage& message) {
  const auto* data = std::get_if<DataRequest>(&message);
  if (std::string why = FrameLimitError(message); !why.empty()) {
    // An oversized message never reaches ENet; the refusal comes back through the next Poll, with
    // slot 0 when the message carries no data.
    _local.push_back(Refused{data != nullptr ? data->slot : 0, ErrorCode::MessageTooLarge, std::move(why)});
    return;
  }
  const std::vector<uint8_t> frame = EncodeFrame(message);
  if (!SendFrame(_peer, data != nullptr ? data->channel : Channel::ReliableOrdered, frame))
    log().Warning("Networking: ENet could not queue a frame for the relay at " + Where());
}

void EnetTransport::Poll(std::vector<ServerMessage>& out) {
  // Comes before the host check because a failed StartLink can leave answers here without any
  // host.
  for (auto& m : _local) out.push_back(std::move(m));
  _local.clear();
  if (_host == nullptr) return;
  // _peer is null after a lost link, which CapRetransmitTimeout accepts.
  CapRetransmitTimeout(_peer, kMaxRetransmitMs);
  ENetEvent event;
  // A wait of 0 keeps the frame from blocking; the loop goes on until ENet has no more events
  // ready.
  while (_host != nullptr && enet_host_service(_host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        _link = Link::Connected;
        // Swaps the connect limit (5000 ms by default) for the longer one of an open link (60000
        // ms).
        enet_peer_timeout(_peer, 0, _options.linkTimeoutMs, _options.linkTimeoutMs);
        for (const auto& m : _pending) Send(m);
        _pending.clear();
        enet_host_flush(_host);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        Receive(event, out);
        // A received packet belongs to the application, so it is destroyed here even when Receive
        // rejected the frame.
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        const bool wasConnected = _link == Link::Connected;
        // ENet has already reset the peer when it reports this event, so only the pointer is
        // dropped.
        _peer = nullptr;
        _link = Link::Idle;
        // This code reaches only slots still waiting for their join. A version mismatch takes
        // precedence; otherwise it depends on whether the link had ever opened.
        const ErrorCode code = event.data == static_cast<uint32_t>(ErrorCode::VersionMismatch)
                                   ? ErrorCode::VersionMismatch
                               : wasConnected ? ErrorCode::ConnectionLost
                                              : ErrorCode::Unreachable;
        LinkDown(wasConnected, code, event.data, out);
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // With the default timeout this acts after 5250 ms. enet_peer_reset raises no event, so the
  // state change and LinkDown have to be done by hand.
  if (_link == Link::Connecting && std::chrono::steady_clock::now() > _deadline + std::chrono::milliseconds(250)) {
    // ENet's own timeout normally ends the attempt first; this bounds it whatever happens.
    enet_peer_reset(_peer);
    _peer = nullptr;
    _link = Link::Idle;
    LinkDown(false, ErrorCode::Unreachable, 0, out);
  }
}

void EnetTransport::Receive(const ENetEvent& event, std::vector<ServerMessage>& out) {
  auto decoded = DecodeServerFrame(std::span(event.packet->data, event.packet->dataLength));
  if (!decoded) {
    log().Warning("Networking: dropped a frame of " + std::to_string(event.packet->dataLength) +
                  " bytes from the relay at " + Where() + ": " + decoded.error);
    return;
  }
  ServerMessage& message = *decoded.message;
  // Kept for BackendVersion and not passed on to the sessions.
  if (const auto* welcome = std::get_if<Welcome>(&message)) {
    _backendVersion = welcome->backendVersion;
    return;
  }
  if (const auto* joined = std::get_if<Joined>(&message)) {
    auto it = _memberships.find(joined->slot);
    if (it == _memberships.end()) return;  // left before the answer came
    // From here on a lost link is reported to this slot as SessionClosed instead of JoinRefused.
    it->second = true;
  } else if (const auto* refused = std::get_if<JoinRefused>(&message)) {
    // The relay's answer ends the membership; left in the map, the slot would get a second ending
    // from LinkDown.
    _memberships.erase(refused->slot);
  } else if (const auto* closed = std::get_if<SessionClosed>(&message)) {
    _memberships.erase(closed->slot);
  }
  out.push_back(std::move(message));
}

void EnetTransport::LinkDown(bool wasConnected, ErrorCode notConnectedCode, uint32_t reason,
                             std::vector<ServerMessage>& out) {
  if (wasConnected && _memberships.empty() && reason == static_cast<uint32_t>(ErrorCode::JoinTimeout)) {
    // The relay lets go of links that hold no session; the next Join opens a new one.
    log().Info("Networking: the relay at " + Where() + " closed the unused link");
  } else if (wasConnected) {
    log().Warning("Networking: lost the link to the relay at " + Where() +
                  (reason != 0 ? std::string(": ") + ErrorCodeName(static_cast<ErrorCode>(reason)) : ""));
  } else {
    log().Warning("Networking: could not link to the relay at " + Where() + ": " + ErrorCodeName(notConnectedCode));
  }
  // Only these three relay reasons are passed on; any other value, 0 included, becomes LinkLost.
  const ErrorCode closedReason = reason == static_cast<uint32_t>(ErrorCode::RelayShutdown) ||
                                         reason == static_cast<uint32_t>(ErrorCode::ReceiverTooSlow) ||
                                         reason == static_cast<uint32_t>(ErrorCode::RelayCrowded)
                                     ? static_cast<ErrorCode>(reason)
                                     : ErrorCode::LinkLost;
  // If an open link drops with slot 1 joined and slot 2 waiting, and no special reason, slot 1
  // gets SessionClosed with LinkLost and slot 2 gets JoinRefused with ConnectionLost.
  for (const auto& [slot, joined] : _memberships) {
    if (joined) {
      out.emplace_back(std::in_place_type<SessionClosed>, slot, closedReason);
    } else {
      out.emplace_back(std::in_place_type<JoinRefused>, slot, notConnectedCode);
    }
  }
  // Each slot has now had its answer, so none may be answered again. Messages still pending
  // belonged to those slots and must not go out on a later link.
  _memberships.clear();
  _pending.clear();
}

}  // namespace arplatform::net
