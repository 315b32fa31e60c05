// A relay client for tests that speaks raw frames over ENet, to send what the client library
// never would (bad frames, floods) and to behave as no real client does (never reading); and
// forged ENet connect datagrams for flood tests.
#pragma once

#include <arpa/inet.h>
#include <enet/enet.h>
#include <enet/protocol.h>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "arplatform/net/enet_support.h"
#include "arplatform/net/frame_codec.h"

namespace arplatform::net::testing {

// A client that speaks raw frames, to send what the client library never would.
class RawClient {
 public:
  // `from` binds the client to a local address (another 127.x.y.z looks like another machine).
  explicit RawClient(uint16_t port, uint32_t version = kProtocolVersion, const char* from = nullptr) {
    EnsureEnetInitialized();
    ENetAddress local{};
    if (from != nullptr) enet_address_set_host_ip(&local, from);
    _host = enet_host_create(from != nullptr ? &local : nullptr, 1, kEnetChannelCount, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    _peer = enet_host_connect(_host, &address, kEnetChannelCount, version);
  }
  ~RawClient() {
    enet_peer_reset(_peer);
    enet_host_destroy(_host);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  // Services until an event of `type` arrives; received frames are kept for Next.
  bool WaitFor(ENetEventType type, uint32_t* data = nullptr,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ENetEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
      if (enet_host_service(_host, &event, 5) <= 0) continue;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        auto decoded = DecodeServerFrame(std::span(event.packet->data, event.packet->dataLength));
        if (decoded) _received.push_back(*decoded.message);
        enet_packet_destroy(event.packet);
      }
      if (event.type == type) {
        enet_host_flush(_host);  // so the acknowledgements of what was just read go out now
        if (data != nullptr) *data = event.data;
        return true;
      }
    }
    return false;
  }
  // Services the link once without waiting, dropping what arrives (for clients that only idle).
  void Service() {
    ENetEvent event;
    while (enet_host_service(_host, &event, 0) > 0)
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
  }
  void Send(std::vector<uint8_t> frame, Channel channel = Channel::ReliableOrdered) {
    SendFrame(_peer, channel, frame);
    enet_host_flush(_host);
  }
  void Send(const ClientMessage& m) { Send(EncodeFrame(m)); }
  // The next received message of type T, waiting for it.
  template <typename T>
  std::optional<T> Next() {
    do {
      for (auto it = _received.begin(); it != _received.end(); ++it) {
        if (const auto* m = std::get_if<T>(&*it)) {
          T copy = *m;
          _received.erase(it);
          return copy;
        }
      }
    } while (WaitFor(ENET_EVENT_TYPE_RECEIVE));
    return std::nullopt;
  }

 private:
  ENetHost* _host;
  ENetPeer* _peer;
  std::vector<ServerMessage> _received;
};

// A forged ENet connect command: a new connect identifier each time, never acknowledged.
inline std::vector<uint8_t> ForgedConnect(uint32_t connectId) {
  struct __attribute__((packed)) {
    ENetProtocolHeader header;
    ENetProtocolConnect connect;
  } datagram{};
  datagram.header.peerID = htons(static_cast<uint16_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID) |
                                 static_cast<uint16_t>(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
  datagram.header.sentTime = htons(1);
  datagram.connect.header.command = static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_CONNECT) |
                                    static_cast<uint8_t>(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  datagram.connect.header.channelID = 0xFF;
  datagram.connect.header.reliableSequenceNumber = htons(1);
  datagram.connect.outgoingPeerID = htons(0);
  datagram.connect.mtu = htonl(1400);
  datagram.connect.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  datagram.connect.channelCount = htonl(kEnetChannelCount);
  datagram.connect.packetThrottleInterval = htonl(5000);
  datagram.connect.packetThrottleAcceleration = htonl(2);
  datagram.connect.packetThrottleDeceleration = htonl(2);
  datagram.connect.connectID = htonl(connectId);
  datagram.connect.data = htonl(kProtocolVersion);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&datagram);
  return {bytes, bytes + sizeof datagram};
}

}  // namespace arplatform::net::testing
