#include "arplatform/net/enet_support.h"

#include <mutex>

namespace arplatform::net {

bool EnsureEnetInitialized() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

namespace {

void ReleaseQueued(ENetPacket* packet) {
  for (auto* tally = static_cast<EnetTally*>(packet->userData); tally != nullptr; tally = tally->total) {
    tally->bytes -= packet->dataLength;
    --tally->frames;
  }
}

}  // namespace

bool SendFrame(ENetPeer* peer, Channel channel, std::span<const uint8_t> frame, EnetTally* tally) {
  uint8_t enetChannel = 0;
  uint32_t flags = ENET_PACKET_FLAG_RELIABLE;
  if (channel == Channel::UnreliableOrdered) {
    enetChannel = 1;
    flags = 0;
  } else if (channel == Channel::UnreliableUnordered) {
    enetChannel = 2;
    flags = ENET_PACKET_FLAG_UNSEQUENCED;
  }
  ENetPacket* packet = enet_packet_create(frame.data(), frame.size(), flags);
  if (packet == nullptr) return false;
  if (enet_peer_send(peer, enetChannel, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  if (tally != nullptr) {
    // ENet frees the packet no earlier than the next service call, so setting the hook now is safe.
    for (EnetTally* t = tally; t != nullptr; t = t->total) {
      t->bytes += packet->dataLength;
      ++t->frames;
    }
    packet->userData = tally;
    packet->freeCallback = ReleaseQueued;
  }
  return true;
}

void CapRetransmitTimeout(ENetPeer* peer, uint32_t maxMs) {
  if (peer == nullptr) return;
  for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
       it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it)) {
    auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
    if (command->roundTripTimeout > maxMs) command->roundTripTimeout = maxMs;
  }
}

std::string DescribeAddress(const ENetAddress& address) {
  char ip[64] = "?";
  enet_address_get_host_ip(&address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(address.port);
}

}  // namespace arplatform::net
